#pragma once
// The table database makes and opens the pods' tables in the tests of an executable that
// registers this environment (::testing::AddGlobalTestEnvironment(new RegisterTablesOnce)),
// once, in one file of it (the database tests: RegisterTablesEnvironment.cpp).

#include <gtest/gtest.h>

#include "engine/database/DBTable.h"

class RegisterTablesOnce : public ::testing::Environment {
public:
    void SetUp() override { Database::DBTable::Register(); }
};
