// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/media_play/media_focus.h"

#include <QHash>
#include <QStringList>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

// Only one medium plays: a claim pauses the owner before it (its callback, errors ignored),
// the same owner only swaps its callback, and only the owner's own release clears the focus.
class TestMediaFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void claimsPauseTheOwnerBefore_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("paused");
        QTest::addColumn<QString>("owner");

        // "+a1": a claims with callback a1; "!" the callback throws; "^c" it claims for c;
        // "-a": a is disposed.
        QTest::newRow("first claim pauses nobody") << u"+a1"_s << QStringList{} << u"a"_s;
        QTest::newRow("a second player pauses the first") << u"+a1 +b1"_s << QStringList{u"a1"_s} << u"b"_s;
        // "+a2" logs nothing, as a already owns the focus. "+b1" then runs the newer callback, so
        // the log holds a2 and not a1.
        QTest::newRow("the same player again only swaps its callback")
            << u"+a1 +a2 +b1"_s << QStringList{u"a2"_s} << u"b"_s;
        // b pauses a1, a pauses b1, b pauses a2: each claim by another player runs the callback
        // given last by the owner before.
        QTest::newRow("a paused owner keeps the focus and is paused again")
            << u"+a1 +b1 +a2 +b2"_s << QStringList{u"a1"_s, u"b1"_s, u"a2"_s} << u"b"_s;
        QTest::newRow("disposing another player leaves the focus")
            << u"+a1 +b1 -a"_s << QStringList{u"a1"_s} << u"b"_s;
        QTest::newRow("disposing the owner clears it") << u"+a1 -a +b1"_s << QStringList{} << u"b"_s;
        QTest::newRow("disposing the last owner leaves none") << u"+a1 +b1 -b"_s << QStringList{u"a1"_s} << QString();
        QTest::newRow("a failing pause does not stop the new owner")
            << u"+a1! +b1 +c1"_s << QStringList{u"a1"_s, u"b1"_s} << u"c"_s;
        // The new owner must be recorded before the old callback runs. "+b1" makes b the owner and
        // calls a1; inside it c claims, finds b and calls b1. The log is a1, b1, and c stays the
        // owner.
        QTest::newRow("a claim inside a pause sees the new owner")
            << u"+a1^c +b1"_s << QStringList{u"a1"_s, u"b1"_s} << u"c"_s;
    }
    void claimsPauseTheOwnerBefore()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, paused);
        QFETCH(QString, owner);

        MediaFocus focus;
        // Stable addresses stand for the players.
        static const char players[] = "abc";
        // Maps a name to an address, "b" to &players[1]. Names must lie between a and c.
        auto player = [](QChar name) -> const void * { return &players[name.unicode() - u'a']; };
        QStringList log;
        for (const QString &step : steps.split(u' ')) {
            const QChar name = step.at(1);
            if (step.startsWith(u'-')) {
                focus.release(player(name));
                continue;
            }
            const QString tag = step.mid(1, 2);
            const bool throws = step.contains(u'!');
            const qsizetype chain = step.indexOf(u'^');
            // Stays null without a "^", which the callback reads as no further claim.
            const QChar next = chain > 0 ? step.at(chain + 1) : QChar();
            // The step's values are copied because the callback runs in a later step, when these
            // locals are gone.
            focus.claim(player(name), [&focus, &log, player, tag, throws, next] {
                // Logged before anything can throw, so a failing pause is still recorded.
                log.append(tag);
                if (!next.isNull())
                    focus.claim(player(next), {});
                if (throws)
                    throw std::runtime_error("cannot pause");
            });
        }
        QCOMPARE(log, paused);
        // An empty owner column means that nobody holds the focus.
        QCOMPARE(focus.owner(), owner.isEmpty() ? nullptr : player(owner.at(0)));
    }
};

VARNEL_TEST(TestMediaFocus)
#include "test_media_focus.moc"
