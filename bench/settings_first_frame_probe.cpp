// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real window of a local profile with many chats and reports, as "name value" lines
// on standard output, how long each settings page takes from the tap on its row to its first
// frame (median and worst of several rounds), how long the folder editor takes to list every
// chat, the frame times of scrolling that list to its end, and the frame that follows a theme
// or a language switch (the whole window drawn again).
// Arguments: the number of extra chats (2000 unless given) and of rounds per page (5); or
// "online" and the rounds: the hub of fifteen online accounts, their privacy and devices pages.
#include "journey/journey_harness.h"

#include "frame_times.h"

#include "core/time.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/local_workspace.h"
#include "security/memory_store.h"
#include "server/test_server.h"
#include "state/app_state.h"
#include "state/settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

using namespace Qt::StringLiterals;

namespace {

// The demo profiles, the first one entered, and `chats` more groups of which it is a member.
void seed(AppState &previous, int chats)
{
    QCoro::waitFor(previous.enterLocal());
    const QList<UserProfile> people = previous.local()->seedDemo();
    const QString me = people.first().id;
    ChatStore &store = previous.local()->store();
    const QDateTime start = timeutil::fromMs(1'700'000'000'000LL);
    previous.local()->db().tx([&] {
        for (int c = 0; c < chats; ++c) {
            const QString id = u"bench-chat-%1"_s.arg(c, 5, 10, QLatin1Char('0'));
            store.upsertChat(id, ChatType::group, u"Group %1"_s.arg(c), me, start, start.addSecs(60LL * c));
            store.addMember(id, me);
        }
    });
    QCoro::waitFor(previous.selectLocalProfile(me));
    QCoro::waitFor(previous.updateSettings([](Settings &settings) { settings.lastMode = u"local"_s; }));
}

// The time from `act` to the end of the first frame swapped once `ready` holds, in ms; -1 when
// it never came. An event loop of its own: the journey's waits sleep between their looks.
double msToFrame(Journey &journey, const std::function<void()> &act, const std::function<bool()> &ready)
{
    QQuickWindow *window = journey.window();
    double ms = -1;
    QElapsedTimer since;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (ms >= 0)
            return;
        if (!ready()) {
            window->update();
            return;
        }
        ms = double(since.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(Journey::patience, &loop, &QEventLoop::quit);
    since.start();
    act();
    if (ms < 0) {
        window->update();
        loop.exec();
    }
    QObject::disconnect(connection);
    return ms;
}

// Waits until the item is shown and has not moved for a few looks, as a finger would.
QQuickItem *still(Journey &journey, const QString &name)
{
    QRectF last;
    int steady = 0;
    QQuickItem *target = nullptr;
    const bool ready = journey.waitFor([&] {
        target = journey.item(name);
        if (!target || !journey.isShown(name) || !target->isEnabled())
            return false;
        const QRectF now = target->mapRectToScene(target->boundingRect());
        steady = now == last ? steady + 1 : 0;
        last = now;
        return steady >= 2;
    });
    return ready ? target : nullptr;
}

// Scrolls the list that holds the row so that the row is in the middle of it: the hub of many
// accounts is longer than the window.
void bringIntoView(QQuickItem *row)
{
    for (QQuickItem *up = row->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        const QRectF shown = row->mapRectToItem(up, row->boundingRect());
        if (shown.top() >= 0 && shown.bottom() <= up->height())
            return;
        const auto *content = up->property("contentItem").value<QQuickItem *>();
        const double y = row->mapToItem(content, QPointF(0, 0)).y();
        const double top = up->property("originY").toDouble();
        const double end = top + up->property("contentHeight").toDouble() - up->height();
        up->setProperty("contentY", std::clamp(y + row->height() / 2 - up->height() / 2, top, std::max(top, end)));
        return;
    }
}

// The tap on a row once it is shown and still, then the first frame once `ready` holds.
double tapUntil(Journey &journey, const QString &row, const std::function<bool()> &ready)
{
    if (!journey.waitForPagesSettled() || !journey.waitForShown(row))
        return -1;
    // The settings dialog takes input once its opening transition has ended.
    const bool opened = journey.waitFor([&] {
        const QObject *dialog = journey.find(u"adaptiveDialog"_s);
        return !dialog || dialog->property("opened").toBool();
    });
    bringIntoView(journey.item(row));
    // Nor does a page stack during its transition.
    const bool settled = opened && journey.waitFor([&] {
        const QObject *stack = journey.find(u"adaptiveStack"_s);
        return !stack || !stack->property("busy").toBool();
    });
    QQuickItem *target = settled ? still(journey, row) : nullptr;
    if (!target) {
        std::fprintf(stderr, "%s is not still\n", qPrintable(row));
        return -1;
    }
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    return msToFrame(
        journey, [&] { QTest::mouseClick(journey.window(), Qt::LeftButton, Qt::NoModifier, centre); }, ready);
}

double tapToPage(Journey &journey, const QString &row, const QString &page)
{
    return tapUntil(journey, row, [&] { return journey.isShown(page); });
}

bool back(Journey &journey, const QString &to)
{
    return journey.waitForPagesSettled() && journey.click(u"appBarBack"_s) && journey.waitForShown(to)
        && journey.waitForPagesSettled();
}

void printSamples(const char *name, std::vector<double> samples)
{
    if (samples.empty() || *std::min_element(samples.begin(), samples.end()) < 0) {
        std::printf("%s_failed 1\n", name);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%s_median_ms %.2f\n%s_worst_ms %.2f\n", name, samples[samples.size() / 2], name, samples.back());
}

struct HubPage
{
    const char *name;
    QString row;
    QString page;
};

// The window at the wide size, home shown and still.
bool startWide(Journey &journey)
{
    if (!journey.start() || !journey.waitForShown(u"homeScreen"_s))
        return false;
    journey.window()->resize(1100, 720);
    return journey.waitFor([&] { return journey.window()->width() == 1100; }) && journey.waitForPagesSettled();
}

// A click that comes while the window still lays out the home screen can miss: a few tries.
bool openDrawer(Journey &journey)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (journey.waitForPagesSettled() && still(journey, u"homeMenu"_s) && journey.click(u"homeMenu"_s)
            && journey.waitForShown(u"mainDrawer"_s))
            return true;
    }
    return false;
}

bool closeHub(Journey &journey)
{
    if (journey.waitForPagesSettled() && journey.click(u"appBarClose"_s) && journey.waitUntilGone(u"settingsHub"_s))
        return true;
    std::fprintf(stderr, "the hub did not close; shown: %s\n", qPrintable(journey.shownNames().join(u", ")));
    return false;
}

// The hub from the drawer, closed again between rounds and left open after the last.
bool timeHub(Journey &journey, const char *name, int rounds)
{
    std::vector<double> hub;
    for (int round = 0; round < rounds; ++round) {
        if (!openDrawer(journey)) {
            std::fprintf(stderr, "no drawer; shown: %s\n", qPrintable(journey.shownNames().join(u", ")));
            return false;
        }
        hub.push_back(tapToPage(journey, u"drawerSettings"_s, u"settingsHub"_s));
        if (hub.back() < 0)
            std::fprintf(stderr, "no hub; shown: %s\n", qPrintable(journey.shownNames().join(u", ")));
        if (round + 1 < rounds && !closeHub(journey))
            return false;
    }
    printSamples(name, hub);
    return true;
}

// Each page from the open hub and back, round after round.
bool timePages(Journey &journey, std::initializer_list<HubPage> pages, int rounds)
{
    for (const HubPage &page : pages) {
        std::vector<double> samples;
        for (int round = 0; round < rounds; ++round) {
            samples.push_back(tapToPage(journey, page.row, page.page));
            if (samples.back() < 0 || !back(journey, u"settingsHub"_s)) {
                std::fprintf(stderr, "%s: shown: %s\n", page.name, qPrintable(journey.shownNames().join(u", ")));
                return false;
            }
        }
        printSamples(page.name, samples);
    }
    return true;
}

// Fifteen online accounts signed in on the test server: the hub lists them all; the privacy
// page has the account's server security, and the devices page is there.
int timeOnline(int rounds)
{
    Journey journey({.withServer = true, .store = std::make_shared<MemoryStore>()});
    {
        auto previous = journey.earlierRun();
        for (int i = 0; i < 15; ++i) {
            const QString name = u"user%1"_s.arg(i);
            journey.server().createAccount(name, u"pw-"_s + name, u"Person %1"_s.arg(i));
            if (i > 0 && !previous->addAccount())
                return 9;
            QCoro::waitFor(previous->loginOnline(journey.server().baseUrl(), name, u"pw-"_s + name, std::nullopt,
                                                 QString(), false));
        }
    }
    if (!startWide(journey))
        return 9;
    const bool done = timeHub(journey, "hub_15_accounts", rounds)
                   && timePages(journey,
                                {{"privacy_online", u"settingsRow_privacy_security"_s, u"privacyPage"_s},
                                 {"devices", u"settingsRow_devices"_s, u"devicesPage"_s}},
                                rounds);
    return done ? 0 : 10;
}

} // namespace

int main(int argc, char **argv)
{
    useProbeRendering();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int chats = argc > 1 ? std::max(0, QString::fromLocal8Bit(argv[1]).toInt()) : 2000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;

    if (argc > 1 && qstrcmp(argv[1], "online") == 0)
        return timeOnline(rounds);

    Journey journey({.store = std::make_shared<MemoryStore>()});
    {
        auto previous = journey.earlierRun();
        seed(*previous, chats);
    }
    if (!startWide(journey))
        return 4;
    // What a frame of the home screen costs here when nothing changes: the floor of the figures.
    int idle = 0;
    printFrameTimes("idle_frame_", timeFrames(journey.window(), [&] { return ++idle <= 60; }));
    if (!timeHub(journey, "hub", rounds))
        return 4;
    if (!timePages(journey,
                   {{"privacy", u"settingsRow_privacy_security"_s, u"privacyPage"_s},
                    {"folders", u"settingsRow_chat_folders"_s, u"foldersPage"_s},
                    {"advanced", u"settingsRow_advanced"_s, u"advancedPage"_s},
                    {"data", u"settingsRow_data_and_account"_s, u"dataPage"_s}},
                   rounds))
        return 5;

    // The display name typed into its prompt on the account page, one key a frame, then erased.
    if (!(journey.waitForShown(u"settingsRow_my_account"_s) && journey.click(u"settingsRow_my_account"_s)
          && journey.waitForShown(u"accountPage"_s) && journey.waitForPagesSettled()
          && journey.click(u"accountDisplayName"_s) && journey.waitForFocus(u"promptField"_s)))
        return 11;
    const qsizetype nameLength = journey.text(u"promptField"_s).size();
    qsizetype longest = nameLength;
    int keys = 0;
    const std::vector<double> typing = timeFrames(journey.window(), [&] {
        longest = std::max(longest, journey.text(u"promptField"_s).size());
        if (keys >= 60)
            return false;
        if (keys < 30)
            journey.type(QString(QChar(u'a' + keys % 26)));
        else
            journey.press(Qt::Key_Backspace);
        ++keys;
        return true;
    });
    printFrameTimes("name_typing_", typing);
    // The keys reached the field: what the frames drew was typing.
    std::printf("name_typing_grew %lld\n", static_cast<long long>(longest - nameLength));
    if (!(journey.click(u"promptCancel"_s) && journey.waitUntilGone(u"promptDialog"_s) && back(journey, u"settingsHub"_s)))
        return 11;

    // The folder editor of a new folder lists the profile's every chat.
    if (tapToPage(journey, u"settingsRow_chat_folders"_s, u"foldersPage"_s) < 0)
        return 6;
    std::vector<double> editorListed;
    QQuickItem *list = nullptr;
    int listed = 0;
    for (int round = 0; round < rounds; ++round) {
        list = nullptr;
        const auto allListed = [&] {
            list = journey.item(u"folderChatList"_s);
            return list && list->property("count").toInt() >= chats && journey.isShown(u"folderEditorPage"_s);
        };
        editorListed.push_back(tapUntil(journey, u"folderCreate"_s, allListed));
        if (list)
            listed = list->property("count").toInt();
        if (round + 1 < rounds && !back(journey, u"foldersPage"_s))
            return 6;
    }
    printSamples("folder_editor_listed", editorListed);
    std::printf("folder_editor_rows %d\n", listed);
    if (!list || !journey.waitForPagesSettled())
        return 7;
    const std::vector<double> scroll = timeFlickToEnd(journey.window(), list);
    if (scroll.empty())
        return 7;
    printFrameTimes("folder_editor_scroll_", scroll);
    if (!back(journey, u"foldersPage"_s) || !back(journey, u"settingsHub"_s)
        || !closeHub(journey))
        return 8;

    // The whole window drawn again: the theme, then the language, switched back and forth.
    AppState &state = journey.state();
    std::vector<double> themeSwitch;
    std::vector<double> languageSwitch;
    for (int round = 0; round < rounds; ++round) {
        const ThemeMode theme = round % 2 ? ThemeMode::light : ThemeMode::dark;
        bool switched = false;
        themeSwitch.push_back(msToFrame(
            journey,
            [&] {
                const std::function<void(Settings &)> change = [theme](Settings &s) { s.theme = theme; };
                QCoro::waitFor(state.updateSettings(change));
                switched = true;
            },
            [&] { return switched; }));
        const QString locale = round % 2 ? u"ru"_s : u"en"_s;
        switched = false;
        languageSwitch.push_back(msToFrame(
            journey,
            [&] {
                QCoro::waitFor(state.setLocale(locale));
                switched = true;
            },
            [&] { return switched; }));
    }
    printSamples("theme_redraw", themeSwitch);
    printSamples("language_redraw", languageSwitch);
    return 0;
}
