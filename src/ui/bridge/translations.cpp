// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/translations.h"

#include "i18n.h"

#include <QJSValueIterator>

// Forwards lookups to the shared I18n instance and turns its one change signal into the two that
// QML bindings listen to; no text or language is stored here.
Translations::Translations(QObject *parent) : QObject(parent)
{
    connect(&I18n::instance(), &I18n::changed, this, [this] {
        Q_EMIT languageChanged();
        Q_EMIT revisionChanged();
    });
}

QString Translations::language() const
{
    return I18n::instance().language();
}

int Translations::revision() const
{
    return I18n::instance().revision();
}

QString Translations::t(const QString &key, const QJSValue &params) const
{
    TrParams ordered;
    // Omitted params arrive as undefined and leave the list empty.
    if (params.isObject()) {
        QJSValueIterator it(params);
        while (it.hasNext()) {
            it.next();
            ordered.append({it.name(), it.value().toVariant()});
        }
    }
    return I18n::instance().t(key, ordered);
}
