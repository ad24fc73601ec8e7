// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journey/journey_harness.h"

#include "ui/navigation/navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

// Steps on the chat settings page, shared by the journeys and the screenshots.
namespace appearance_steps {

// The chat settings page over the home screen, as the settings' "chat_settings" row opens it.
inline bool openChatSettings(Journey &journey)
{
    using namespace Qt::StringLiterals;
    QQuickItem *home = journey.waitForShown(u"homeScreen"_s);
    QQmlEngine *engine = home ? qmlEngine(home) : nullptr;
    if (!engine || !journey.waitForPagesSettled())
        return false;
    auto *navigator = engine->singletonInstance<Navigator *>(qmlTypeId("Varnel.Ui", 1, 0, "Navigator"));
    auto *page = new QQmlComponent(engine, home);
    page->setData("import Varnel.Ui\nSettingsChat {}", QUrl(u"qrc:/journey/OpenChatSettings.qml"_s));
    return navigator && page->isReady() && navigator->show(home, page, {}, 420)
        && journey.waitForShown(u"chatSettingsPage"_s) && journey.waitForPagesSettled();
}

// Scrolls the page until the item's top stands at that fraction of the page's height (or as near
// as the page goes): 0.5 the middle, 0 the top.
inline bool reveal(Journey &journey, const QString &name, double at = 0.5)
{
    using namespace Qt::StringLiterals;
    QQuickItem *page = journey.item(u"chatSettingsPage"_s);
    QQuickItem *target = journey.item(name);
    auto *flick = page ? page->property("flickable").value<QQuickItem *>() : nullptr;
    if (!flick || !target)
        return false;
    const double y = target->mapToItem(flick->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
    const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    flick->setProperty("contentY", std::clamp(y - flick->height() * at, 0.0, maxY));
    return true;
}

// Scrolls the wallpaper tiles to their end (the custom tile) or their start.
inline bool showTiles(Journey &journey, bool end)
{
    using namespace Qt::StringLiterals;
    QObject *list = journey.find(u"wallpaperList"_s);
    return list && QMetaObject::invokeMethod(list, end ? "positionViewAtEnd" : "positionViewAtBeginning");
}

} // namespace appearance_steps
