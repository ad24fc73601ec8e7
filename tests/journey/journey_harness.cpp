// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/journey_harness.h"
#include "config.h"

#include "core/detach.h"
#include "core/text.h"
#include "online_test_options.h"
#include "security/keychain_store.h"
#include "server/test_server.h"
#include "state/online_session_options.h"
#include "ui/app_window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Runs detached beside the wait in start(). The flag is shared because this may resume after
// start() has given up and returned, when a reference to a local there would dangle.
QCoro::Task<void> markStarted(AppWindow *app, std::shared_ptr<bool> started)
{
    co_await app->started();
    *started = true;
}

// Asked by class name, as Qt keeps the popup's C++ class out of its public headers.
bool isPopup(const QObject *object)
{
    return object->inherits("QQuickPopup");
}

// The popup whose content holds the item, or null.
QObject *enclosingPopup(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        // The popup is the QObject parent of the item it draws with and no visual ancestor, so
        // following parentItem() alone would never reach it.
        if (at->inherits("QQuickPopupItem"))
            return at->parent();
    }
    return nullptr;
}

// A page stack takes no pointer input while it moves between pages.
bool insideBusyStack(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        // The walk goes on past a resting stack, since that one may itself lie in a stack that is
        // moving.
        if (at->inherits("QQuickStackView") && at->property("busy").toBool())
            return true;
    }
    return false;
}

bool itemShown(const QQuickItem *item)
{
    // Only the item's own size counts: children of an empty parent can still be drawn.
    if (item->width() <= 0 || item->height() <= 0)
        return false;
    // An item's opacity property does not include its parents', so a parent faded to 0 is noticed
    // only by walking up.
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0)
            return false;
    }
    return true;
}

// A popup is no item and answers by its own property; any other object that is not an item counts
// as not shown.
bool shown(const QObject *object)
{
    if (isPopup(object))
        return object->property("visible").toBool();
    const auto *item = qobject_cast<const QQuickItem *>(object);
    return item && itemShown(item);
}

// Every named object under the window's root item: the QObject tree holds popups and what
// Loaders made, the visual tree holds items shown under another parent than their owner.
void collectNamed(QObject *object, QList<QObject *> &out, QSet<QObject *> &seen)
{
    // An object is often in both trees, and together they could even lead round in a circle. The
    // set lists each object once and ends the recursion.
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    // Objects without a name are left out of the list but still searched for named ones below.
    if (!object->objectName().isEmpty())
        out << object;
    for (QObject *child : object->children())
        collectNamed(child, out, seen);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            collectNamed(child, out, seen);
    }
}

// The root comes first in the list if it has a name itself; a caller that wants only what lies
// inside has to take it out.
QList<QObject *> namedObjectsUnder(QObject *root)
{
    QList<QObject *> out;
    QSet<QObject *> seen;
    collectNamed(root, out, seen);
    return out;
}

// Without a window the list is empty, so a lookup before start() finds nothing instead of failing.
QList<QObject *> namedObjects(QQuickWindow *window)
{
    return window ? namedObjectsUnder(window->contentItem()) : QList<QObject *>();
}

// Key codes for the plain ASCII keys, so shortcuts and validators see what a keyboard sends.
Qt::Key keyFor(QChar c)
{
    // Both "a" and "A" give Key_A; the case reaches the field through the text that type() sends
    // along.
    if (c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u' ')
        return QTest::asciiToKey(char(c.toLatin1()));
    // Other characters, a comma or an "é", travel by the event's text alone.
    return Qt::Key_unknown;
}

} // namespace

Journey::Journey(JourneyOptions options)
    : _store(options.store), _calls(options.calls)
{
    // A new id in the service name keeps the entries of one journey out of the next one's sight.
    if (!_store)
        _store = std::make_shared<KeychainStore>(u"varnel-journey-"_s + text::newUuid());
    // Without a server both members stay null: server() must not be called then, and environment()
    // passes on no online options.
    if (options.withServer) {
        _server = std::make_unique<TestServer>();
        _online = std::make_shared<const OnlineSessionOptions>(
            OnlineSessionOptions{testApiOptions(), testRepositoryOptions()});
    }
}

Journey::~Journey()
{
    // The members' own order would also destroy the window before the server, but the deferred
    // deletes have to run between the two.
    _app.reset();
    // Local repositories are let go with deleteLater: finish them before the server goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _server.reset();
}

bool Journey::keyringAvailable()
{
    // Looks only at the variable, without contacting the keyring; one that is set but empty counts
    // as missing.
    return !qEnvironmentVariableIsEmpty("VARNEL_KEYRING_HOME");
}

QString Journey::dataDir() const
{
    return _dir.path();
}

TestServer &Journey::server()
{
    Q_ASSERT(_server);
    return *_server;
}

AppEnvironment Journey::environment() const
{
    // The clock goes by address, so setting it through clock() reaches a running state, and no
    // state built from this may outlive the Journey.
    return AppEnvironment{.store = _store, .clock = &_clock, .dataDir = _dir.path(), .online = _online};
}

std::unique_ptr<AppState> Journey::earlierRun() const
{
    // Built on the same folder, store and clock as the window, so what this run saves is what
    // start() finds. The caller owns it.
    auto state = std::make_unique<AppState>(environment());
    QCoro::waitFor(state->init());
    // A run of this version: its home screen noted the version, so the next start has no news.
    const auto seenThisVersion = [](Settings &s) { s.lastSeenVersion = appVersion(); };
    QCoro::waitFor(state->updateSettings(seenThisVersion));
    return state;
}

bool Journey::start()
{
    // One window for each Journey: a second start() would replace the first.
    Q_ASSERT(!_app);
    DesktopSeams desktop;
    desktop.calls = _calls;
    _app = std::make_unique<AppWindow>(environment(), std::move(desktop));
    _app->start();
    QQuickWindow *shownWindow = window();
    // No root window came up, so report it at once instead of waiting out the patience.
    if (!shownWindow)
        return false;
    const auto started = std::make_shared<bool>(false);
    // Atomic and shared: frameSwapped may come from the render thread, and the direct connection
    // counts there.
    const auto frames = std::make_shared<std::atomic<int>>(0);
    // A context of our own, so the counter stops with this call and not with the window.
    QObject context;
    QObject::connect(shownWindow, &QQuickWindow::frameSwapped, &context, [frames] { ++*frames; },
                     Qt::DirectConnection);
    detach(markStarted(_app.get(), started));
    // The two arrive in either order, and a click needs both a finished start-up and a drawn
    // window.
    return waitFor([&] { return *started && *frames > 0; });
}

AppWindow &Journey::app()
{
    Q_ASSERT(_app);
    return *_app;
}

AppState &Journey::state()
{
    return app().state();
}

QQuickWindow *Journey::window() const
{
    if (!_app)
        return nullptr;
    const auto roots = _app->engine().rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QObject *Journey::find(const QString &name) const
{
    // The last slash splits the name, so "a/b/c" first finds "a/b" by recursion and then c inside
    // it. Without a slash the index is -1, and mid(0) below keeps the whole name.
    const qsizetype slash = name.lastIndexOf(u'/');
    QList<QObject *> candidates;
    if (slash < 0) {
        candidates = namedObjects(window());
    } else if (QObject *outer = find(name.left(slash))) {
        candidates = namedObjectsUnder(outer);
        // Inside means below: "row/row" must not find the outer row again.
        candidates.removeOne(outer);
    }
    const QString own = name.mid(slash + 1);
    QObject *any = nullptr;
    for (QObject *object : std::as_const(candidates)) {
        if (object->objectName() != own)
            continue;
        if (shown(object))
            return object;
        // The first hidden match is kept as a fallback, so properties can be read from objects
        // that are not on screen.
        if (!any)
            any = object;
    }
    return any;
}

QQuickItem *Journey::item(const QString &name) const
{
    return qobject_cast<QQuickItem *>(find(name));
}

bool Journey::isShown(const QString &name) const
{
    const QObject *object = find(name);
    return object && shown(object);
}

QStringList Journey::shownNames() const
{
    QStringList names;
    for (QObject *object : namedObjects(window())) {
        // Repeated rows share a name, which is listed once.
        if (shown(object) && !names.contains(object->objectName()))
            names << object->objectName();
    }
    return names;
}

bool Journey::waitFor(const std::function<bool()> &condition) const
{
    // Events are handled between the checks, and a condition that already holds returns without
    // waiting.
    return QTest::qWaitFor(condition, int(patience.count()));
}

QQuickItem *Journey::waitForShown(const QString &name) const
{
    if (!waitFor([&] { return isShown(name); }))
        return nullptr;
    // A shown popup is no item: hand out the item it draws with.
    QObject *object = find(name);
    if (isPopup(object))
        return qvariant_cast<QQuickItem *>(object->property("contentItem"));
    return qobject_cast<QQuickItem *>(object);
}

bool Journey::waitUntilGone(const QString &name) const
{
    // A name that does not exist counts as gone, so a misspelt one succeeds at once.
    return waitFor([&] { return !isShown(name); });
}

bool Journey::waitForFocus(const QString &name) const
{
    return waitFor([&] {
        // Looked up anew at each check, as the item may be made or replaced during the wait.
        const QQuickItem *target = item(name);
        return target && target->hasActiveFocus();
    });
}

bool Journey::waitForText(const QString &name, const QString &expected) const
{
    return waitFor([&] { return text(name) == expected; });
}

QString Journey::text(const QString &name) const
{
    const QObject *object = find(name);
    // A missing object reads as empty text, so waitForText with an empty string also succeeds when
    // nothing has that name.
    return object ? object->property("text").toString() : QString();
}

QQuickItem *Journey::_settled(const QString &name) const
{
    // Becomes null by itself if the item is destroyed between two checks.
    QPointer<QQuickItem> target;
    QRectF last;
    int steady = 0;
    const bool ready = waitFor([&] {
        target = item(name);
        if (!target || !itemShown(target) || !target->isEnabled())
            return false;
        // Inside a popup only once it has opened: its enter transition moves and scales it.
        if (const QObject *popup = enclosingPopup(target); popup && !popup->property("opened").toBool())
            return false;
        if (insideBusyStack(target))
            return false;
        const QRectF now = target->mapRectToScene(target->boundingRect());
        // Three equal rectangles in a row are needed: the first sets 0, the next two count to 1
        // and 2. Any movement starts the count again.
        steady = now == last ? steady + 1 : 0;
        last = now;
        return steady >= 2;
    });
    return ready ? target.data() : nullptr;
}

bool Journey::waitForPagesSettled() const
{
    return waitFor([&] {
        const QObject *stack = find(QStringLiteral("screenStack"));
        // A missing stack counts as unsettled, so this also waits for the stack to be made.
        return stack && !stack->property("busy").toBool();
    });
}

bool Journey::click(const QString &name, Qt::MouseButton button)
{
    QQuickItem *target = _settled(name);
    if (!target)
        return false;
    // The centre is taken in the item's own coordinates and mapped, so scaling and moved parents
    // are accounted for.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window(), button, Qt::NoModifier, centre.toPoint());
    // True means that the click was sent, not that anything came of it; callers wait for the
    // effect themselves. The item may be gone by now.
    return true;
}

bool Journey::typeInto(const QString &name, const QString &text)
{
    if (!click(name))
        return false;
    // Keys go to whatever has the focus, so typing any earlier could land in another field.
    if (!waitForFocus(name))
        return false;
    // What the field held is selected, so the typing replaces it.
    press(Qt::Key_A, Qt::ControlModifier);
    type(text);
    return true;
}

bool Journey::finish(const QString &how)
{
    // For the two keys success means only that they were sent; a button can fail to be found.
    if (how == u"enter")
        press(Qt::Key_Return);
    else if (how == u"escape")
        press(Qt::Key_Escape);
    else
        return click(how);
    return true;
}

void Journey::type(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane goes as its two halves in one event.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, length);
        QTest::sendKeyEvent(QTest::Click, window(), keyFor(piece.at(0)), piece, Qt::NoModifier);
        // The loop adds one itself: for a pair of halves length is 2, so 1 here and 1 there step
        // over both.
        i += length - 1;
    }
}

void Journey::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window(), key, modifiers);
}
