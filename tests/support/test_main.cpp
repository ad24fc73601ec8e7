// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTest>
#ifdef VARNEL_TEST_GUI
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)
#endif

#include <cstdio>
#include <cstring>

std::vector<testing_registry::Entry> &testing_registry::entries()
{
    static std::vector<Entry> all;
    return all;
}

int main(int argc, char **argv)
{
#ifdef VARNEL_TEST_GUI
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
#else
    QCoreApplication app(argc, argv);
#endif

    // "-class Name" picks one class; every other argument goes to QtTest unchanged.
    const char *only = nullptr;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-class") == 0 && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }

    int failedClasses = 0;
    int ran = 0;
    for (const auto &entry : testing_registry::entries()) {
        if (only && std::strcmp(only, entry.name) != 0)
            continue;
        auto object = entry.make();
        ++ran;
        if (QTest::qExec(object.get(), int(args.size()), args.data()) != 0)
            ++failedClasses;
    }
    if (only && ran == 0) {
        std::fprintf(stderr, "no test class named %s\n", only);
        return 2;
    }
    std::printf("%d test classes, %d failed\n", ran, failedClasses);
    // Pooled workers that used OpenSSL must be gone before its exit handlers free what they hold
    // (bounded: a worker stuck in a call must not keep the process from ending).
    QThreadPool::globalInstance()->waitForDone(5000);
    return failedClasses == 0 ? 0 : 1;
}
