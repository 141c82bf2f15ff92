#pragma once
// The shell's test classes register here; AppTestMain runs them all in one application.

#include <QObject>
#include <functional>
#include <vector>

std::vector<std::function<QObject*()>>& AppTestFactories();
std::vector<QObject*> AllAppTests();

template <typename T>
struct AppTestRegistrar {
    AppTestRegistrar() {
        AppTestFactories().push_back([] { return new T; });
    }
};

#define VB_APP_TEST(Class) static AppTestRegistrar<Class> registrar_##Class;
