// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QTextStream>

#include "config.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Varnel"));
    QCoreApplication::setApplicationVersion(appVersion());
    // The window and its screens come in a later step; until then say so plainly.
    QTextStream(stdout) << "Varnel " << appVersion()
                        << ": the user interface is not built yet. The storage, encryption and messaging "
                           "layers are covered by the test suite (scripts/test).\n";
    return 0;
}
