// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/engine_setup.h"

#include "ui/theme/icon_provider.h"

#include <QQmlEngine>

void setUpEngine(QQmlEngine &engine)
{
    // The module's qmldir and views are compiled into the resources under :/Varnel/Ui.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
}
