// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTranslator>

#include <memory>

// Qt's own texts (standard buttons, text-field menus) in the language the tables loaded last.
class ToolkitTranslations : public QObject
{
public:
    explicit ToolkitTranslations(QObject *parent = nullptr);
    ~ToolkitTranslations() override;

    // The language whose Qt texts are installed; empty when Qt has none for it.
    QString installed() const { return _installed; }

private:
    void _follow(const QString &language);

    std::unique_ptr<QTranslator> _translator;
    QString _installed;
};
