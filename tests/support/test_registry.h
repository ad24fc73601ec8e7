// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Several QtTest classes share one executable per layer. Each test file registers its class
// with VARNEL_TEST(Class); the shared main runs them all, or the one named by "-class Name".
namespace testing_registry {

struct Entry
{
    const char *name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<Entry> &entries();

struct Registrar
{
    Registrar(const char *name, std::function<std::unique_ptr<QObject>()> make)
    {
        entries().push_back({name, std::move(make)});
    }
};

} // namespace testing_registry

#define VARNEL_TEST(Class)                                                                        \
    static const testing_registry::Registrar varnel_test_registrar_##Class(                      \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });
