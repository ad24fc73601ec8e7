// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <utility>

// Named parameters of a translated text, substituted in this order.
using TrParams = QList<std::pair<QString, QVariant>>;

// The translation tables of the whole process: the chosen language, with Russian behind it.
//
// Keys are lower snake case and live in assets/i18n/en.json and ru.json. A test checks that both
// tables hold every key the code names, so write a key as a plain literal right where it is used:
// the first argument of tr, I18n::t, RepositoryException or BackupException (as u"…" or
// QStringLiteral("…")). Any literal that begins with error_ is taken for a key as well, wherever it
// stands, which covers keys kept in mapping tables. A literal ending in "_" is a prefix completed at
// run time (folder_ and an id): the keys it can form must be named somewhere as literals too.
class I18n : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static I18n &instance();

    // "ru" or "en"; the language loaded last.
    QString language() const { return _language; }
    // Goes up with every load, for bindings that must re-read their texts.
    int revision() const { return _revision; }

    // The current table's text, else the Russian one, else the key; then each {name} replaced.
    QString t(const QString &key, const TrParams &params = {}) const;
    // A code other than "ru" or "en" loads Russian.
    QCoro::Task<void> load(QString code);
    // One language's table from the folder; empty when the file is missing or broken.
    static QHash<QString, QString> read(const QString &code, const QString &folder);

    // Where load finds the tables: the built-in resources unless a test points elsewhere.
    void setAssetFolder(const QString &folder) { _assetFolder = folder; }
    static QString builtInAssets() { return QStringLiteral(":/i18n"); }

Q_SIGNALS:
    void changed();

private:
    I18n() = default;

    QHash<QString, QString> _current;
    QHash<QString, QString> _fallback;
    QString _language;
    QString _assetFolder = builtInAssets();
    int _revision = 0;
};

// The translation of key with its parameters. Inside a QObject write ::tr, or QObject::tr wins.
QString tr(const QString &key, const TrParams &params = {});
