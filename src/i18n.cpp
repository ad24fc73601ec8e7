// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n.h"

#include "core/json.h"

#include <QFile>

#include <exception>

// The resources sit in a static library: without this the linker may drop them. Outside any
// namespace, as the resource initialiser is a global function.
static void ensureResources()
{
    // The static's initialiser registers the resources once per process, on the first read; later
    // calls do nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    (void)done;
}

I18n &I18n::instance()
{
    // Never deleted, so code that runs late at exit can still ask for texts.
    static I18n *const only = new I18n;
    return *only;
}

QString I18n::t(const QString &key, const TrParams &params) const
{
    QString text = _current.value(key, _fallback.value(key, key));
    // Each replacement runs over the whole text so far: with a="{b}" followed by b="x", "{a}" ends
    // as "x".
    for (const auto &[name, value] : params)
        text.replace(u'{' + name + u'}', value.toString());
    return text;
}

QCoro::Task<void> I18n::load(QString code)
{
    if (code != u"ru" && code != u"en")
        code = QStringLiteral("ru");
    _fallback = read(QStringLiteral("ru"), _assetFolder);
    _current = code == u"ru" ? _fallback : read(code, _assetFolder);
    _language = code;
    ++_revision;
    // Emitted after both tables, the language and the revision are set, so a binding that re-reads
    // at once sees the new state.
    Q_EMIT changed();
    co_return;
}

QHash<QString, QString> I18n::read(const QString &code, const QString &folder)
{
    ensureResources();
    QFile file(folder + u'/' + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, QString> table;
    try {
        const Json document = json::parse(file.readAll());
        if (!document.is_object())
            return {};
        for (const auto &[key, value] : document.items()) {
            // A value that is not a string becomes its JSON text: 5 gives "5".
            table.insert(QString::fromStdString(key),
                         value.is_string() ? json::toQString(value) : QString::fromUtf8(json::dump(value)));
        }
    } catch (const std::exception &) {
        // Entries read before the error are dropped too, so a table is whole or empty.
        return {};
    }
    return table;
}

QString tr(const QString &key, const TrParams &params)
{
    return I18n::instance().t(key, params);
}
