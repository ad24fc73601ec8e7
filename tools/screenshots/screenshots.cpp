// SPDX-License-Identifier: GPL-3.0-or-later
// Renders a fixed list of screens with fixed data into PNG files, in the light and the dark
// theme and at a wide and a narrow window size. Run it under a real X server with OpenGL
// (scripts/screenshots does, through xvfb-run): the offscreen renderer drops Material's fills.
#include "call_scene_peer.h"
#include "note_scenes.h"
#include "security_scenes.h"
#include "update_scenes.h"
#include "landscape_picture.h"
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "online/online_repository_fixture.h"
#include "journey/test_journey_appearance_steps.h"
#include "ui/media_samples.h"

#include "calls/call.h"
#include "calls/call_manager.h"
#include "ui/calls/app_calls.h"
#include "ui/calls/call_seams.h"

#include "data/chat_store.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "security/memory_store.h"
#include "state/settings.h"
#include "ui/app_window.h"
#include "core/detach.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/test_avatar_editor_samples.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/message_values.h"
#include "ui/theme/wallpaper_presets.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QUuid>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

using namespace Qt::StringLiterals;

namespace {

struct Scene
{
    const char *name;
    // The screen that must show before the picture is taken.
    QString screen;
    // What an earlier run leaves behind; runs before the window opens.
    std::function<void(Journey &, AppState &)> before;
    // What the user does once the window shows; false when a step could not be done.
    std::function<bool(Journey &)> drive;
    // Only in the wide window: the scene has no narrow counterpart.
    bool wideOnly = false;
    // Calls over synthetic devices on 127.0.0.1 instead of the machine's.
    bool syntheticCalls = false;
    // The in-process test server, for scenes of an online account.
    bool online = false;
    // Only in the narrow window: the phone layout's own pages.
    bool narrowOnly = false;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

bool showLogin(Journey &journey)
{
    journey.state().showOnlineLogin();
    return journey.waitForShown(u"loginScreen"_s) != nullptr;
}

// A plain-http address is refused before anything goes to the network.
bool failLogin(Journey &journey)
{
    return showLogin(journey) && journey.typeInto(u"serverField"_s, u"http://chat.example.org"_s)
        && journey.typeInto(u"usernameField"_s, u"ann"_s) && journey.typeInto(u"passwordField"_s, u"secret-42"_s)
        && journey.click(u"loginSubmit"_s) && journey.waitForShown(u"loginError"_s);
}

// The chats of the conversation scenes, seeded by the earlier run.
QString directChat;
QString groupChat;
UserProfile directPeer;
UserProfile seededMe;

PickedFile pickedFile(const QString &dir, const QString &name, const QByteArray &bytes, const QString &mime)
{
    const QString path = QDir(dir).filePath(name);
    writeFile(path, bytes);
    return {.path = path, .name = name, .size = bytes.size(), .mime = mime};
}

QByteArray pictureBytes()
{
    return landscapePng(640, 400);
}

// The demo seed, then a direct chat that shows every kind of message row and a group with runs
// of several senders, as Алиса sees them.
void seedConversations(Journey &journey, AppState &previous)
{
    QCoro::waitFor(previous.enterLocal());
    LocalWorkspace &ws = *previous.local();
    const QList<UserProfile> people = ws.seedDemo();
    const UserProfile &alice = people[0], &boris = people[1], &vika = people[2];
    LocalDemoRepository asAlice(ws, alice.id), asBoris(ws, boris.id), asVika(ws, vika.id);
    const auto later = [&journey](int seconds) { journey.clock().advance(seconds * 1000LL); };

    directChat = asAlice.openDirectSync(boris.id).id;
    directPeer = boris;
    seededMe = alice;
    const QList<Chat> groups = QCoro::waitFor(asAlice.listChats());
    for (const Chat &chat : groups) {
        if (chat.type == ChatType::group)
            groupChat = chat.id;
    }
    const QString files = QDir(journey.dataDir()).filePath(u"scene-files"_s);

    writeFile(QDir(files).filePath(u"boris-avatar.png"_s), landscapePng(480, 480));
    later(600);
    const Message plan = asBoris.sendTextSync(
        directChat, u"Я посмотрел план поездки. Предлагаю выехать в субботу рано утром, чтобы к обеду быть "
                    u"у озера: там можно оставить машину у лодочной станции и пройти по тропе вдоль берега. "
                    u"Если пойдёт дождь, переносим на воскресенье — прогноз пока обещает солнце."_s);
    later(40);
    asAlice.sendTextSync(directChat, u"Отлично, согласна! Беру термос и бутерброды."_s, plan.id);
    later(30);
    QCoro::waitFor(asAlice.toggleReaction(plan.id, u"👍"_s));
    QCoro::waitFor(asBoris.toggleReaction(plan.id, u"❤️"_s));
    const QList<Message> inGroup = QCoro::waitFor(asAlice.loadMessages(groupChat, 50));
    QCoro::waitFor(asAlice.forward(inGroup.last().id, directChat));
    later(50);
    const Message oops = asBoris.sendTextSync(directChat, u"это не сюда"_s);
    QCoro::waitFor(asBoris.deleteMessage(oops.id));
    later(20);
    Message broken;
    broken.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    broken.chatId = directChat;
    broken.seq = ws.store().nextSeq(directChat);
    broken.senderId = boris.id;
    broken.createdAt = journey.clock().now();
    broken.encrypted = true;
    broken.decryptFailed = true;
    ws.store().insertMessage(broken);
    later(400);
    QCoro::waitFor(asBoris.sendFiles(directChat, {pickedFile(files, u"маршрут.pdf"_s, QByteArray(184'320, 'p'),
                                                             u"application/pdf"_s)}));
    later(30);
    QCoro::waitFor(asBoris.sendFiles(directChat,
                                     {pickedFile(files, u"lake.png"_s, pictureBytes(), u"image/png"_s)},
                                     {.caption = u"Вот это озеро"_s}));
    later(60);
    asBoris.sendTextSync(directChat, u"Подробности тут: https://example.org/lake-trail"_s);

    // Runs of three senders: who, seconds after the previous message, what.
    const struct { LocalDemoRepository *from; int after; QString text; } group[] = {
        {&asBoris, 900, u"Кто едет в субботу?"_s},  {&asBoris, 20, u"Нужно решить до четверга"_s},
        {&asVika, 40, u"Я еду!"_s},                 {&asVika, 15, u"Возьму палатку"_s},
        {&asVika, 15, u"И гитару \U0001F3B8"_s},    {&asAlice, 60, u"Я тоже, с термосом"_s},
        {&asBoris, 30, u"Отлично, нас трое"_s},
    };
    for (const auto &line : group) {
        later(line.after);
        line.from->sendTextSync(groupChat, line.text);
    }
    QCoro::waitFor(asBoris.updateProfile(
        ProfileChange{.avatarPath = QDir(files).filePath(u"boris-avatar.png"_s)}));
    QCoro::waitFor(previous.selectLocalProfile(alice.id));
}

bool openChat(Journey &journey, const QString &chatId)
{
    return journey.waitForShown(u"homeChat_"_s + chatId) && journey.click(u"homeChat_"_s + chatId)
        && journey.waitForShown(u"messageList"_s) && journey.waitForShown(u"chatTitle"_s);
}

// The id of a row of the open chat's list, 0 being the newest.
QString rowId(Journey &journey, int row)
{
    QObject *view = journey.find(u"chatView"_s);
    QObject *state = view ? view->property("viewState").value<QObject *>() : nullptr;
    QObject *model = state ? state->property("messages").value<QObject *>() : nullptr;
    QString id;
    if (model)
        QMetaObject::invokeMethod(model, "idAt", Q_RETURN_ARG(QString, id), Q_ARG(int, row));
    return id;
}

// The group, and the menu of one of its rows by a right click.
bool groupMenu(Journey &journey, int row)
{
    return openChat(journey, groupChat) && journey.waitForPagesSettled()
        && journey.click(u"bubble_"_s + rowId(journey, row), Qt::RightButton) && journey.waitForShown(u"messageMenu"_s);
}

// Three messages chosen: one from its menu, two more by a click each.
bool selectThree(Journey &journey)
{
    return groupMenu(journey, 0) && journey.click(u"messageMenu_select"_s) && journey.waitUntilGone(u"messageMenu"_s)
        && journey.click(u"bubble_"_s + rowId(journey, 1)) && journey.click(u"bubble_"_s + rowId(journey, 2))
        && journey.waitForShown(u"selectionBar"_s);
}

// Alice's own message in the group, to be deleted for everyone.
bool askToDelete(Journey &journey)
{
    return groupMenu(journey, 1) && journey.click(u"messageMenu_delete"_s)
        && journey.waitForShown(u"deleteMessagesDialog"_s) && journey.click(u"deleteForEveryone"_s);
}

// The chat, then the composer answering its newest message.
bool replyInChat(Journey &journey, const QString &chatId)
{
    if (!openChat(journey, chatId))
        return false;
    QObject *view = journey.find(u"chatView"_s);
    auto *state = view ? view->property("viewState").value<ChatViewState *>() : nullptr;
    QObject *composer = view ? view->property("composer").value<QObject *>() : nullptr;
    if (!state || !composer || state->window().isEmpty())
        return false;
    QMetaObject::invokeMethod(composer, "startReply", Q_ARG(QString, state->window().last().id));
    return journey.waitForShown(u"composerStrip"_s) != nullptr;
}

// The chat, then Arrow Up in the empty field: the last own message to edit.
bool editInChat(Journey &journey, const QString &chatId)
{
    if (!openChat(journey, chatId) || !journey.click(u"composerField"_s))
        return false;
    journey.press(Qt::Key_Up);
    return journey.waitForShown(u"composerStrip"_s) != nullptr;
}

// The home screen with the seeded chats listed.
bool homeListed(Journey &journey)
{
    return journey.waitForShown(u"homeChat_"_s + directChat) && journey.waitForPagesSettled();
}

// Files dragged over the window: the home state hears of it as the drop area tells it.
bool dragFilesOver(Journey &journey)
{
    QObject *home = journey.find(u"homeScreen"_s);
    QObject *state = home ? home->property("homeState").value<QObject *>() : nullptr;
    return homeListed(journey) && state && state->setProperty("dropping", true);
}

// The far end of the call scenes; gone before the window that it calls.
std::unique_ptr<CallScenePeer> callPeer;

// The direct chat open, then its peer calls.
bool ringFromPeer(Journey &journey, bool video)
{
    if (!openChat(journey, directChat))
        return false;
    callPeer = std::make_unique<CallScenePeer>(journey.app().calls().manager(), directPeer, seededMe);
    return callPeer->call(video) && journey.waitForShown(u"callAccept"_s);
}

// Answered, the code computed; with video, the own camera on too and frames at both ends.
bool inCall(Journey &journey, bool video)
{
    if (!ringFromPeer(journey, video) || !journey.click(u"callAccept"_s))
        return false;
    Call *call = nullptr;
    const bool active = journey.waitFor([&] {
        call = journey.app().calls().manager().current();
        return call && call->state() == CallState::Active && !call->emoji().isEmpty();
    });
    if (!active || !video)
        return active;
    QObject *preview = journey.find(u"callLocalPreview"_s);
    return journey.waitForShown(u"callRemoteVideo"_s)
        && journey.waitFor([&] { return preview && preview->property("hasFrame").toBool(); });
}

// The direct chat open, the window calls its peer, who lets it ring.
bool callFromChat(Journey &journey)
{
    if (!openChat(journey, directChat))
        return false;
    callPeer = std::make_unique<CallScenePeer>(journey.app().calls().manager(), directPeer, seededMe);
    // Local chats have no call buttons: the window's call manager places it, as the header would.
    return callPeer->callFromWindow(false) && journey.waitFor([&] {
        Call *ringing = callPeer->manager().current();
        return ringing && ringing->state() == CallState::Incoming;
    });
}

// A voice call answered, then hung up from the window: the closing screen.
bool endedCall(Journey &journey)
{
    return inCall(journey, false) && journey.click(u"callEndButton"_s) && journey.waitFor([&] {
        Call *call = journey.app().calls().manager().current();
        return call && call->state() == CallState::Ended;
    });
}

// The direct chat, then its picture in the photo viewer.
bool openPicture(Journey &journey)
{
    if (!openChat(journey, directChat))
        return false;
    QObject *view = journey.find(u"chatView"_s);
    auto *state = view ? view->property("viewState").value<ChatViewState *>() : nullptr;
    if (!state)
        return false;
    for (const Message &message : state->window()) {
        for (const Attachment &attachment : message.attachments) {
            if (attachment.mime.startsWith(u"image/"))
                return QMetaObject::invokeMethod(view, "openAttachment", Q_ARG(QVariant, message_values::fromAttachment(attachment)))
                    && journey.waitForShown(u"imageViewer"_s);
        }
    }
    return false;
}

// A scene per wallpaper preset: the direct chat over it.
// The people screens over the conversation seed; the third demo profile is kept for them.
UserProfile thirdPerson;

void seedPeople(Journey &journey, AppState &previous)
{
    seedConversations(journey, previous);
    for (const UserProfile &profile : previous.local()->profiles()) {
        if (profile.id != seededMe.id && profile.id != directPeer.id)
            thirdPerson = profile;
    }
}

bool newChatOpen(Journey &journey)
{
    return homeListed(journey) && journey.click(u"homeNewChat"_s)
        && journey.waitForShown(u"newChatUser_"_s + directPeer.id);
}

bool pickerWithChips(Journey &journey)
{
    return newChatOpen(journey) && journey.click(u"newChatNewGroup"_s)
        && journey.waitForShown(u"pickUser_"_s + thirdPerson.id) && journey.click(u"pickUser_"_s + thirdPerson.id)
        && journey.click(u"pickUser_"_s + directPeer.id) && journey.waitForShown(u"pickUsersChip_"_s + directPeer.id);
}

bool newMessageTyped(Journey &journey)
{
    return homeListed(journey) && journey.click(u"homeNewMessage"_s) && journey.waitForShown(u"newMessageField"_s)
        && journey.waitForPagesSettled() && journey.typeInto(u"newMessageField"_s, u"и"_s)
        && journey.waitForShown(u"newMessageHeading_contacts"_s);
}

// Waits for the home layout of the window's width, which follows a resize a little later;
// true for the phone layout with its navigation bar.
bool phoneLayout(Journey &journey)
{
    const bool phone = journey.window()->width() < 760;
    return journey.waitForShown(phone ? u"homeNavBar"_s : u"homeMenu"_s) && phone;
}

// The drawer's entry in the wide layout, the navigation bar's tab in the narrow one.
bool contactsOpen(Journey &journey)
{
    if (!homeListed(journey))
        return false;
    if (phoneLayout(journey))
        return journey.click(u"navTab_1"_s) && journey.waitForShown(u"contact_"_s + directPeer.id);
    return journey.click(u"homeMenu"_s) && journey.click(u"drawerContacts"_s)
        && journey.waitForShown(u"contact_"_s + directPeer.id) && journey.waitForPagesSettled();
}

bool peerProfileOpen(Journey &journey)
{
    return contactsOpen(journey) && journey.click(u"contact_"_s + directPeer.id + u"/contactAvatar"_s)
        && journey.waitForShown(u"profileSendMessage"_s);
}

bool myProfileOpen(Journey &journey)
{
    if (!homeListed(journey))
        return false;
    if (phoneLayout(journey))
        return journey.click(u"navTab_3"_s) && journey.waitForShown(u"profileEdit"_s);
    return journey.click(u"homeMenu"_s) && journey.click(u"drawerMyProfile"_s) && journey.waitForShown(u"profileEdit"_s)
        && journey.waitForPagesSettled();
}

void addWallpaperScenes(std::vector<Scene> &scenes)
{
    static std::vector<QByteArray> names;
    for (const WallpaperPreset &preset : wallpaperPresets())
        names.push_back("wallpaper-" + preset.name.toLatin1());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString preset = wallpaperPresets()[qsizetype(i)].name;
        scenes.push_back({names[i].constData(), u"chatView"_s,
                          [preset](Journey &journey, AppState &previous) {
                              seedConversations(journey, previous);
                              QCoro::waitFor(previous.updateSettings(
                                  [preset](Settings &settings) { settings.wallpaper = preset; }));
                          },
                          [](Journey &j) { return openChat(j, directChat); }});
    }
}

// The avatar editor over a generated photo, zoomed in a little by the wheel.
bool openAvatarEditor(Journey &journey)
{
    const QString photo = QDir(journey.dataDir()).filePath(u"scene-files/photo.jpg"_s);
    writeFile(photo, avatar_samples::encoded(avatar_samples::photo(1600, 1200), "jpeg"));
    if (!journey.waitForShown(u"homeScreen"_s) || !ui_services::host())
        return false;
    detach(ui_services::host()->editAvatar(photo));
    return journey.waitForShown(u"avatarEditorPicture"_s) != nullptr;
}

// The chat settings page from its top: text size, the preview and the theme.
bool openChatSettings(Journey &journey)
{
    return appearance_steps::openChatSettings(journey);
}

// The chat settings page from the preview down to the accent dots and wallpaper tiles.
bool openChatSettingsChoices(Journey &journey)
{
    return appearance_steps::openChatSettings(journey) && appearance_steps::reveal(journey, u"chatPreview"_s, 0);
}

// Another accent and a preset with it.
void greenSky(Journey &journey, AppState &previous)
{
    seedConversations(journey, previous);
    QCoro::waitFor(previous.updateSettings([](Settings &settings) {
        settings.accent = 0xFF4FAE4E;
        settings.wallpaper = u"sky"_s;
    }));
}

// The conversations, then a song and a short film from Boris in the direct chat.
void seedMedia(Journey &journey, AppState &previous)
{
    seedConversations(journey, previous);
    const QDir files(QDir(journey.dataDir()).filePath(u"scene-media"_s));
    QDir().mkpath(files.path());
    const QString sound = media_samples::sound(files);
    const QString film = media_samples::video(files);
    LocalDemoRepository asBoris(*previous.local(), directPeer.id);
    journey.clock().advance(30'000);
    QCoro::waitFor(asBoris.sendFiles(directChat, {{sound, u"Песня у костра.ogg"_s, QFileInfo(sound).size(), u"audio/ogg"_s}}));
    journey.clock().advance(20'000);
    QCoro::waitFor(asBoris.sendFiles(directChat, {{film, u"озеро.webm"_s, QFileInfo(film).size(), u"video/webm"_s}}));
}

// The chat, once the film's tile shows its first frame.
bool openMediaChat(Journey &journey)
{
    return openChat(journey, directChat) && journey.waitFor([&journey] {
        QObject *poster = journey.find(u"videoPoster"_s);
        return poster && poster->property("status").toInt() == 2;
    });
}

bool openSharedMedia(Journey &journey)
{
    return openChat(journey, directChat) && journey.click(u"chatMenuButton"_s) && journey.waitForShown(u"chatMenu_shared"_s)
        && journey.click(u"chatMenu_shared"_s) && journey.waitForShown(u"sharedGrid"_s);
}

bool openVideo(Journey &journey)
{
    return openChat(journey, directChat) && journey.waitForShown(u"videoPoster"_s) && journey.click(u"videoPoster"_s)
        && journey.waitForShown(u"videoControls"_s);
}

// The settings hub, then a row of it and the page it opens.
bool openSettingsHub(Journey &journey)
{
    return homeListed(journey) && home_steps::openSettingsHub(journey);
}

bool openSettingsPage(Journey &journey, const QString &row, const QString &page)
{
    return homeListed(journey) && home_steps::openSettingsPage(journey, row, page);
}

bool openAccountPage(Journey &journey)
{
    return openSettingsPage(journey, u"settingsRow_my_account"_s, u"accountPage"_s);
}

// The conversations, a folder of my own holding the direct chat and the groups, and the default
// "groups" folder deleted, so that the folders page also offers it back.
const QString workFolder = u"f1700000000000"_s;
void seedFolders(Journey &journey, AppState &previous)
{
    seedConversations(journey, previous);
    const QString chatId = directChat;
    QCoro::waitFor(previous.updateSettings([chatId](Settings &settings) {
        settings.folders.removeIf([](const ChatFolder &folder) { return folder.id == u"groups"; });
        settings.folders.append(
            ChatFolder{.id = workFolder, .name = u"Работа"_s, .groups = true, .chatIds = {chatId}});
    }));
}

bool openFoldersPage(Journey &journey)
{
    return openSettingsPage(journey, u"settingsRow_chat_folders"_s, u"foldersPage"_s);
}

// The message search opened from the home screen, with the query given (none: empty).
bool openMessageSearch(Journey &journey, const QString &query)
{
    QObject *home = journey.find(u"homeScreen"_s);
    QObject *state = home ? home->property("homeState").value<QObject *>() : nullptr;
    if (!homeListed(journey) || !state || !QMetaObject::invokeMethod(state, "openSearch", Q_ARG(QString, query)))
        return false;
    return journey.waitForShown(query.isEmpty() ? u"searchEmpty"_s : u"searchRow_0"_s) && journey.waitForPagesSettled();
}

// The chat, then its information panel beside it or on a page of its own.
bool openChatInfo(Journey &journey, const QString &chatId)
{
    return openChat(journey, chatId) && journey.waitForPagesSettled() && journey.click(u"chatHeaderInfo"_s)
        && journey.waitForShown(u"chatInfoTitle"_s) && journey.waitForPagesSettled();
}

// The peer of the safety-number scene, on two devices; gone before the window.
std::vector<std::unique_ptr<RepoDevice>> safetyPeer;

// Signed in online as Анна with a chat with Борис, who has two devices; once she has written to
// him she knows both, and the dialog lists their numbers.
bool openSafetyNumbers(Journey &journey)
{
    TestServer &server = journey.server();
    const TestAccount anna = server.createAccount(u"anna"_s, u"pw-anna"_s, u"Анна Соколова"_s);
    const TestAccount boris = server.createAccount(u"boris"_s, u"pw-boris"_s, u"Борис Петров"_s);
    const TestAccount tablet = server.addDevice(boris, u"tablet"_s);
    for (const TestAccount &device : {boris, tablet}) {
        safetyPeer.push_back(std::make_unique<RepoDevice>(server, device));
        safetyPeer.back()->startAndSync();
    }
    if (!journey.waitForShown(u"welcomeScreen"_s) || !journey.click(u"modeOnline"_s)
        || !journey.waitForShown(u"loginScreen"_s) || !journey.typeInto(u"serverField"_s, server.baseUrl())
        || !journey.typeInto(u"usernameField"_s, u"anna"_s) || !journey.typeInto(u"passwordField"_s, u"pw-anna"_s))
        return false;
    journey.press(Qt::Key_Return);
    if (!journey.waitForShown(u"homeScreen"_s))
        return false;
    const QString chat = server.createDirectChat(anna, boris);
    if (!journey.waitForShown(u"homeChat_"_s + chat))
        return false;
    QCoro::waitFor(journey.state().repo()->sendText(chat, u"Привет! Сверим коды?"_s, std::nullopt));
    return journey.waitFor([&] { return server.storedMessages(chat).size() == 1; }) && openChatInfo(journey, chat)
        && journey.click(u"chatInfoSafety"_s) && journey.waitForShown(u"safetyNumber"_s) && journey.waitForPagesSettled();
}

const std::vector<Scene> &scenes()
{
    static std::vector<Scene> all{
        {"welcome", u"welcomeScreen"_s, {}, {}},
        {"login", u"loginScreen"_s, {}, showLogin},
        {"login-error", u"loginScreen"_s, {}, failLogin},
        {"local-profiles", u"localProfilesScreen"_s,
         [](Journey &, AppState &previous) {
             QCoro::waitFor(previous.enterLocal());
             previous.local()->seedDemo();
         },
         {}},
        {"lock", u"lockScreen"_s, [](Journey &, AppState &previous) { QCoro::waitFor(previous.setPin(u"2468"_s)); }, {}},
        {"error", u"errorPage"_s,
         [](Journey &journey, AppState &previous) {
             // An earlier run chose local mode; its database has since become unreadable.
             QCoro::waitFor(previous.updateSettings([](Settings &settings) { settings.lastMode = u"local"_s; }));
             writeFile(LocalWorkspace::databasePath(journey.dataDir()), QByteArray(8192, 'x'));
         },
         {}},
        {"home", u"homeScreen"_s, seedConversations, homeListed},
        {"home-drawer", u"mainDrawer"_s, seedConversations,
         [](Journey &j) { return homeListed(j) && j.click(u"homeMenu"_s); }, true},
        {"home-drop", u"dropOverlay"_s, seedConversations, dragFilesOver, true},
        {"chat-direct", u"chatView"_s, seedConversations, [](Journey &j) { return openChat(j, directChat); }},
        {"chat-group", u"chatView"_s, seedConversations, [](Journey &j) { return openChat(j, groupChat); }},
        {"chat-selection", u"selectionBar"_s, seedConversations, selectThree},
        {"chat-menu", u"messageMenu"_s, seedConversations, [](Journey &j) { return groupMenu(j, 0); }},
        {"chat-delete", u"deleteMessagesDialog"_s, seedConversations, askToDelete},
        {"chat-forward", u"forwardDialog"_s, seedConversations,
         [](Journey &j) { return selectThree(j) && j.click(u"selectionForward"_s); }},
        {"composer-reply", u"composerStrip"_s, seedConversations, [](Journey &j) { return replyInChat(j, groupChat); }},
        {"composer-edit", u"composerStrip"_s, seedConversations, [](Journey &j) { return editInChat(j, directChat); }},
        {"composer-mention", u"mentionList"_s, seedConversations,
         [](Journey &j) {
             return openChat(j, groupChat) && j.typeInto(u"composerField"_s, u"Кто взял @"_s);
         }},
        {"composer-emoji", u"emojiPanel"_s, seedConversations,
         [](Journey &j) {
             // Without a window manager the first click may also activate the window, which hands
             // the field its focus back and so closes the panel: then once more.
             return openChat(j, directChat) && j.click(u"emojiButton"_s)
                 && (j.waitForShown(u"emojiPanel"_s) || j.click(u"emojiButton"_s));
         }},
        {"call-incoming", u"callAccept"_s, seedConversations, [](Journey &j) { return ringFromPeer(j, true); }, false, true},
        {"call-video", u"callRemoteVideo"_s, seedConversations, [](Journey &j) { return inCall(j, true); }, false, true},
        {"call-outgoing", u"callEndButton"_s, seedConversations, callFromChat, false, true},
        {"call-ended", u"callStatus"_s, seedConversations, endedCall, false, true},
        {"call-bar", u"callBar"_s, seedConversations,
         [](Journey &j) { return inCall(j, false) && j.click(u"callMinimize"_s); }, false, true},
        {"photo-viewer", u"imageViewer"_s, seedConversations, openPicture},
        {"avatar-gallery", u"avatarGallery"_s, seedConversations,
         [](Journey &j) {
             return openChat(j, directChat) && j.click(u"chatHeaderAvatar"_s) && j.waitForShown(u"galleryCaption"_s);
         }},
        {"media-audio", u"audioButton"_s, seedMedia, openMediaChat},
        {"media-shared", u"sharedMediaPage"_s, seedMedia, openSharedMedia},
        {"media-video", u"videoPlayerScreen"_s, seedMedia, openVideo},
        {"settings-hub", u"settingsHub"_s, seedConversations, openSettingsHub, true},
        {"settings-account", u"accountPage"_s, seedConversations, openAccountPage, true},
        {"settings-emoji-status", u"emojiStatusDialog"_s, seedConversations,
         [](Journey &j) { return openAccountPage(j) && j.click(u"accountEmojiStatus"_s); }, true},
        {"settings-photo-menu", u"settingsSheet"_s, seedConversations,
         [](Journey &j) { return openAccountPage(j) && j.click(u"accountSetPhoto"_s); }, true},
        {"settings-notifications", u"notificationsPage"_s, seedConversations,
         [](Journey &j) {
             return openSettingsPage(j, u"settingsRow_notifications_sounds"_s, u"notificationsPage"_s);
         }, true},
        {"settings-tones", u"toneDialog"_s, seedConversations,
         [](Journey &j) {
             return openSettingsPage(j, u"settingsRow_notifications_sounds"_s, u"notificationsPage"_s)
                 && j.click(u"notifyTone"_s);
         }, true},
        {"notes-bubbles", u"recordButton"_s, note_scenes::seed, note_scenes::openChat},
        {"notes-voice-playing", u"recordButton"_s, note_scenes::seed, note_scenes::playVoice},
        {"notes-round-playing", u"recordButton"_s, note_scenes::seed, note_scenes::playRound},
        {"notes-button-video", u"recordButton"_s, note_scenes::seed, note_scenes::videoMode},
        {"notes-bar-sliding", u"slideToCancel"_s, note_scenes::seed, note_scenes::recordingSliding},
        {"notes-bar-locked", u"recordingSend"_s, note_scenes::seed, note_scenes::recordingLocked},
        {"notes-recorder-ready", u"roundRecorderPage"_s, note_scenes::seed, note_scenes::recorderReady},
        {"notes-recorder-recording", u"roundRecorderRing"_s, note_scenes::seed, note_scenes::recorderRecording},
        {"notes-recorder-error", u"roundRecorderError"_s, note_scenes::seed, note_scenes::recorderError},
        {"search-results", u"searchScreen"_s, seedConversations, [](Journey &j) { return openMessageSearch(j, u"озер"_s); }},
        {"search-empty", u"searchScreen"_s, seedConversations, [](Journey &j) { return openMessageSearch(j, QString()); }},
        {"chat-info-direct", u"chatInfoPanel"_s, seedConversations, [](Journey &j) { return openChatInfo(j, directChat); }},
        {"chat-info-group", u"chatInfoPanel"_s, seedConversations, [](Journey &j) { return openChatInfo(j, groupChat); }},
        {"safety-numbers", u"safetyNumbersDialog"_s, {}, openSafetyNumbers, false, false, true},
        {"people-new-chat", u"newChatDialog"_s, seedPeople, newChatOpen, true},
        {"people-picker", u"pickUsersChips"_s, seedPeople, pickerWithChips, true},
        {"people-new-message", u"newMessagePage"_s, seedPeople, newMessageTyped, false, false, false, true},
        {"people-contacts", u"contactsPage"_s, seedPeople, contactsOpen},
        {"people-profile", u"profilePage"_s, seedPeople, peerProfileOpen},
        {"people-my-profile", u"profileEdit"_s, seedPeople, myProfileOpen},
        {"avatar-editor", u"avatarCropArea"_s, seedConversations, openAvatarEditor},
        {"chat-settings", u"chatPreview"_s, seedConversations, openChatSettings},
        {"chat-settings-green", u"chatPreview"_s, greenSky, openChatSettingsChoices},
        {"settings-folders", u"foldersPage"_s, seedFolders, openFoldersPage},
        {"settings-folder-editor", u"folderEditorPage"_s, seedFolders,
         [](Journey &j) {
             return openFoldersPage(j) && j.click(u"folderRow_"_s + workFolder) && j.waitForShown(u"folderEditorPage"_s)
                 && j.waitForPagesSettled();
         }},
        {"settings-privacy", u"privacyPage"_s, security_scenes::seedLocal, security_scenes::localPrivacy},
        {"settings-advanced", u"advancedPage"_s, security_scenes::seedLocal, security_scenes::localAdvanced},
        {"settings-data", u"dataPage"_s, security_scenes::seedLocal, security_scenes::localData},
        {"settings-privacy-online", u"privacyPage"_s, {}, security_scenes::onlinePrivacy, false, false, true},
        {"settings-devices", u"devicesPage"_s, {}, security_scenes::onlineDevices, false, false, true},
        {"settings-advanced-online", u"advancedPage"_s, {}, security_scenes::onlineAdvanced, false, false, true},
        {"settings-data-online", u"dataPage"_s, {}, security_scenes::onlineData, false, false, true},
        {"update-banner", u"updateBanner"_s, seedConversations, update_scenes::banner, false, false, true},
        {"update-dialog-ready", u"updateNow"_s, seedConversations, update_scenes::dialogReady, false, false, true},
        {"update-dialog-downloading", u"updateProgress"_s, seedConversations, update_scenes::dialogDownloading, false,
         false, true},
        {"update-dialog-failed", u"updateError"_s, seedConversations, update_scenes::dialogFailed, false, false, true},
        {"update-dialog-installing", u"updateInstalling"_s, seedConversations, update_scenes::dialogInstalling, false,
         false, true},
        {"update-about", u"aboutPage"_s, seedConversations, update_scenes::about},
        {"update-about-online", u"aboutPage"_s, {}, update_scenes::aboutOnline, false, false, true},
        {"update-whats-new", u"whatsNewDialog"_s,
         [](Journey &j, AppState &previous) {
             seedConversations(j, previous);
             update_scenes::seenOlderVersion(previous);
         },
         update_scenes::whatsNew},
    };
    static const bool withWallpapers = (addWallpaperScenes(all), true);
    (void)withWallpapers;
    return all;
}

struct Size
{
    const char *name;
    int width;
    int height;
};

// The window's picture once two grabs in a row agree, so transitions have ended.
QImage settledPicture(QQuickWindow *window)
{
    QImage last = window->grabWindow();
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(120);
        QImage now = window->grabWindow();
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

// One picture; false when the scene could not be reached as described.
bool render(const Scene &scene, ThemeMode theme, const Size &size, const QString &outDir)
{
    const QString file = QDir(outDir).filePath(
        u"%1-%2-%3.png"_s.arg(QString::fromLatin1(scene.name), themeModeName(theme), QString::fromLatin1(size.name)));
    std::shared_ptr<CallSeams> calls;
    if (scene.syntheticCalls) {
        calls = std::make_shared<CallSeams>();
        calls->media = std::make_shared<media::Facility>(media::MediaSources::synthetic(440, 640, 360, 15));
        calls->tones = std::make_shared<call_test::RecordingTones>();
        calls->localAddresses = {u"127.0.0.1"_s};
    }
    Journey journey({.withServer = scene.online, .store = std::make_shared<MemoryStore>(), .calls = calls});
    {
        auto previous = journey.earlierRun();
        QCoro::waitFor(previous->updateSettings([theme](Settings &settings) { settings.theme = theme; }));
        if (scene.before)
            scene.before(journey, *previous);
    }
    if (!journey.start()) {
        std::fprintf(stderr, "%s: the window did not start\n", qPrintable(file));
        return false;
    }
    QQuickWindow *window = journey.window();
    window->resize(size.width, size.height);
    bool complete = journey.waitFor([&] { return window->width() == size.width && window->height() == size.height; });
    if (complete && scene.drive)
        complete = scene.drive(journey);
    complete = complete && journey.waitForShown(scene.screen);
    if (!complete) {
        std::fprintf(stderr, "%s: not as described (shown: %s)\n", qPrintable(file),
                     qPrintable(journey.shownNames().join(u", ")));
    }
    const QImage picture = settledPicture(window);
    callPeer.reset();
    safetyPeer.clear();
    if (picture.isNull() || !picture.save(file)) {
        std::fprintf(stderr, "%s: could not grab or save\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return complete;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"build/screenshots"_s;
    // Optionally only the scenes whose names start so ("chat").
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(outDir);

    const Size sizes[] = {{"wide", 1100, 720}, {"narrow", 420, 760}};
    int incomplete = 0;
    for (const Scene &scene : scenes()) {
        if (!QString::fromLatin1(scene.name).startsWith(only))
            continue;
        for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
            for (const Size &size : sizes) {
                if (scene.wideOnly && size.width < 760)
                    continue;
                if (scene.narrowOnly && size.width >= 760)
                    continue;
                if (!render(scene, theme, size, outDir))
                    ++incomplete;
            }
        }
    }
    if (incomplete)
        std::fprintf(stderr, "%d pictures do not show their scene as described\n", incomplete);
    return incomplete == 0 ? 0 : 1;
}
