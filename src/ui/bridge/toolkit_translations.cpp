// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/toolkit_translations.h"

#include "i18n.h"

#include <QCoreApplication>
#include <QLibraryInfo>

// Keeps one Qt translator installed in step with the I18n language, once at construction and again
// on each change signal.
ToolkitTranslations::ToolkitTranslations(QObject *parent) : QObject(parent)
{
    connect(&I18n::instance(), &I18n::changed, this, [this] { _follow(I18n::instance().language()); });
    _follow(I18n::instance().language());
}

ToolkitTranslations::~ToolkitTranslations()
{
    if (_translator)
        QCoreApplication::removeTranslator(_translator.get());
}

void ToolkitTranslations::_follow(const QString &language)
{
    // A change signal that leaves the language as it was costs no reload.
    if (language == _installed || language.isEmpty())
        return;
    auto next = std::make_unique<QTranslator>();
    // qt_<lang> gathers the base, declarative and controls texts.
    if (!next->load(QStringLiteral("qt_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        next.reset();
    if (_translator)
        QCoreApplication::removeTranslator(_translator.get());
    _translator = std::move(next);
    // After a failed load this stays empty, so the next signal for the same language tries again,
    // and Qt's built-in texts show meanwhile.
    _installed.clear();
    if (_translator) {
        QCoreApplication::installTranslator(_translator.get());
        _installed = language;
    }
}
