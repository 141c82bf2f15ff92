// Every shell world of these tests has the query, sets and markers sub-tabs, as the program has.
#include "AppTests.h"
#include "ui/queries/query/RegisterQueryTabs.h"

VB_TESTED_FOLDER(RegisterQuerySubTabs)
