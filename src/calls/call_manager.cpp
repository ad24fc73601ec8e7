// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/call_manager.h"

#include "calls/call_frames.h"
#include "calls/call_signalling.h"
#include "calls/call_timers.h"
#include "calls/call_tones.h"
#include "calls/online_call_signalling.h"
#include "calls/remote_call_input.h"
#include "core/detach.h"
#include "core/errors.h"
#include "core/event_subscription.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

namespace {

// Runs the life of a call from the outside: it subscribes to the signalling of attached accounts,
// routes incoming frames by call id to the current call, and carries out the user's start, accept,
// reject and hangup. The media steps are left to Call; an error in starting or accepting comes
// back through _failOnError. Endings meet in _finish, which ends the call, plays the tone,
// releases the media and starts the timer that clears _current. Many methods are coroutines, so
// they keep the call in a shared_ptr and check that the manager still exists before touching it
// after a wait.
UserProfile placeholderCaller(const QString &userId)
{
    UserProfile profile;
    profile.id = userId;
    profile.displayName = QString(QChar(0x2026));
    return profile;
}

// An exception_ptr cannot be read directly: rethrowing it here lets the catch clauses pick the
// text by type.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

CallManager::CallManager(CallEnvironment environment, CallTonePlayer &tones, QObject *parent)
    : QObject(parent), _environment(std::move(environment)), _tones(tones)
{
    // Made once and restarted by _finish for each ended call. The timers pointer is used
    // unchecked, so the environment must bring one.
    _clearTimer = _environment.timers->make([this] { _clearEnded(); });
}

CallManager::~CallManager() = default;

// _sessions maps an account to its signalling, _attached maps a signalling to its listener. A
// second OnlineCallSignalling for the same account would deliver its frames twice, hence the early
// return.
void CallManager::attach(OnlineRepository &session)
{
    if (_sessions.count(&session))
        return;
    auto signalling = std::make_shared<OnlineCallSignalling>(session);
    _sessions[&session] = signalling;
    attachSignalling(signalling);
}

void CallManager::detach(OnlineRepository &session)
{
    const auto it = _sessions.find(&session);
    if (it == _sessions.end())
        return;
    detachSignalling(it->second.get());
    _sessions.erase(it);
}

std::shared_ptr<CallSignalling> CallManager::signallingOf(OnlineRepository &session) const
{
    const auto it = _sessions.find(&session);
    return it == _sessions.end() ? nullptr : it->second;
}

void CallManager::attachSignalling(std::shared_ptr<CallSignalling> signalling)
{
    if (!signalling || _attached.count(signalling.get()))
        return;
    auto listener = std::make_unique<QObject>();
    // The handler holds the signalling weakly: being attached must not keep it alive beyond its
    // owners.
    const std::weak_ptr<CallSignalling> weak = signalling;
    subscribe(signalling.get(), &CallSignalling::received, listener.get(), [this, weak](const Json &frame) {
        // A frame posted before a detach is still delivered here: drop it.
        const auto source = weak.lock();
        if (source && _attached.count(source.get()))
            ::detach(_onFrame(source, frame));
    });
    const CallSignalling *key = signalling.get();
    subscribe(signalling.get(), &CallSignalling::closed, listener.get(), [this, key] {
        // When the signalling closes by itself nobody calls detach, so its account entry goes here
        // too. Left behind, it would make a later attach of the same account return early.
        for (auto it = _sessions.begin(); it != _sessions.end(); ++it) {
            if (it->second.get() == key) {
                _sessions.erase(it);
                break;
            }
        }
        detachSignalling(const_cast<CallSignalling *>(key));
    });
    _attached[key] = Attachment{std::move(signalling), std::move(listener)};
}

void CallManager::detachSignalling(CallSignalling *signalling)
{
    const auto it = _attached.find(signalling);
    if (it == _attached.end())
        return;
    // Not deleted from inside its own handler: the closed handler runs on the listener.
    QObject *listener = it->second.listener.release();
    listener->disconnect();
    // deleteLater leaves the listener alive until the event loop runs, so the connections are cut
    // at once and no new frame reaches it in the meantime.
    QObject::disconnect(it->second.signalling.get(), nullptr, listener, nullptr);
    listener->deleteLater();
    _attached.erase(it);
}

std::shared_ptr<Call> CallManager::_makeCall(QString callId, bool outgoing, UserProfile peer,
                                             std::shared_ptr<CallSignalling> signalling, CallState state, bool video)
{
    // The last reference may be dropped inside a handler of the call's own signals, for instance
    // while it reports a failure. deleteLater puts the destruction off until that handler has
    // returned.
    std::shared_ptr<Call> call(new Call(std::move(callId), outgoing, std::move(peer), std::move(signalling), state, video,
                                        _environment),
                               [](Call *made) { made->deleteLater(); });
    // The handlers below live as long as the call. A shared_ptr captured in them would make the
    // call own itself and never be released.
    const std::weak_ptr<Call> weak = call;
    connect(call.get(), &Call::becameActive, this, [this] { _stopSounds(); });
    connect(call.get(), &Call::connectionFailed, this, [this, weak] {
        if (const auto failed = weak.lock())
            ::detach(_finish(failed, CallEnd::Failed));
    });
    connect(call.get(), &Call::ringTimedOut, this, [this, weak] { _onRingTimeout(weak); });
    return call;
}

void CallManager::_setCurrent(std::shared_ptr<Call> call)
{
    if (_current == call)
        return;
    _current = std::move(call);
    Q_EMIT currentChanged();
}

// An unanswered outgoing call goes through hangup, which also tells the peer to stop ringing; as
// hangup acts on _current, the call must still be that one. An incoming call just ends here, with
// no frame sent. In a later state the timeout means nothing.
void CallManager::_onRingTimeout(const std::weak_ptr<Call> &weak)
{
    const auto call = weak.lock();
    if (!call)
        return;
    if (call->outgoing() && call->state() == CallState::Outgoing && call == _current)
        ::detach(hangup(CallEnd::NoAnswer));
    else if (!call->outgoing() && call->state() == CallState::Incoming)
        ::detach(_finish(call, CallEnd::NoAnswer));
}

// A new call may have begun while the ended one was still shown. _current then differs from
// _clearing and stays.
void CallManager::_clearEnded()
{
    if (_current && _current == _clearing.lock())
        _setCurrent(nullptr);
}

QCoro::Task<std::shared_ptr<Call>> CallManager::startCall(std::shared_ptr<CallSignalling> signalling, UserProfile peer,
                                                          bool video)
{
    if (hasLiveCall() || !signalling)
        co_return std::shared_ptr<Call>();
    const QString callId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<Call> call =
        _makeCall(callId, true, std::move(peer), std::move(signalling), CallState::Outgoing, video);
    // Made current before the set-up is awaited, so that the interface can show it, hangup can
    // reach it and incoming frames find it while the camera is still opening.
    _setCurrent(call);
    _loop(call_tones::ringback, call_tones::ringbackVolume);

    co_await _failOnError(call, call->startOutgoing(), QStringLiteral("call: start: "));
    co_return call;
}

QCoro::Task<void> CallManager::accept()
{
    const std::shared_ptr<Call> call = _current;
    if (!call || call->state() != CallState::Incoming)
        co_return;
    // The ringtone stops at once, not when the connection stands: the set-up may take a while.
    _stopSounds();
    co_await _failOnError(call, call->acceptIncoming(), QStringLiteral("call: accept: "));
}

// Wraps a set-up step of startCall or accept. The step's exception does not travel on to the
// caller; the call ends as Failed instead, and _finish does nothing if it has ended already.
QCoro::Task<void> CallManager::_failOnError(std::shared_ptr<Call> call, QCoro::Task<void> step, QString debugPrefix)
{
    QPointer<CallManager> self(this);
    std::exception_ptr failure;
    try {
        co_await step;
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the exception is kept and handled after
        // it.
        failure = std::current_exception();
    }
    if (failure && self) {
        qDebug().noquote() << debugPrefix + describe(failure);
        co_await _finish(call, CallEnd::Failed);
    }
}

QCoro::Task<void> CallManager::reject()
{
    const std::shared_ptr<Call> call = _current;
    if (!call || call->state() != CallState::Incoming)
        co_return;
    // Sent before _finish, so the peer need not wait for the release of camera and connection.
    call->send("reject");
    co_await _finish(call, CallEnd::Rejected);
}

QCoro::Task<void> CallManager::hangup(CallEnd reason)
{
    const std::shared_ptr<Call> call = _current;
    if (!call || call->ended())
        co_return;
    call->send("hangup");
    co_await _finish(call, reason);
}

void CallManager::pressAccept()
{
    ::detach(accept());
}

void CallManager::pressReject()
{
    ::detach(reject());
}

void CallManager::pressHangup()
{
    ::detach(hangup());
}

// The one way to end a call, and harmless to repeat: a hangup frame crossing the user's own hangup
// finds the call ended and returns. Everything up to dispose runs without a wait, so sound and
// notification react at once.
QCoro::Task<void> CallManager::_finish(std::shared_ptr<Call> call, CallEnd reason)
{
    if (!call || call->ended())
        co_return;
    call->end(reason);
    _stopSounds();
    // A call taken or declined on another device of this account ends here silently.
    if (reason != CallEnd::Elsewhere)
        _once();
    if (cancelCall)
        cancelCall();
    QPointer<CallManager> self(this);
    co_await call->dispose();
    if (!self)
        co_return;
    // The display time counts from the end of the release. If another call became current during
    // dispose, _clearEnded sees the difference and leaves it alone.
    _clearing = call;
    _clearTimer->start(endedShownMs);
}

// Signalling and frame are taken by value, since the coroutine may outlive the signal that
// delivered them. A non-renegotiating offer from someone else may open a call; other frames must
// name the live call's id or are dropped.
QCoro::Task<void> CallManager::_onFrame(std::shared_ptr<CallSignalling> signalling, Json frame)
{
    const IncomingCallFrame in = IncomingCallFrame::read(frame);
    const std::shared_ptr<Call> call = _current;
    const bool live = call && !call->ended();
    const bool renegotiation = json::isExactlyTrue(in.data, "renegotiate");
    if (in.op == QLatin1String("offer") && !in.self) {
        if (renegotiation) {
            // Never a new call: only the live one renegotiates.
            if (live && call->callId() == in.callId)
                co_await _onCallFrame(call, in);
            co_return;
        }
        _onOffer(signalling, in);
        co_return;
    }
    if (!live || call->callId() != in.callId || in.callId.isEmpty())
        co_return;
    co_await _onCallFrame(call, in);
}

void CallManager::_onOffer(const std::shared_ptr<CallSignalling> &signalling, const IncomingCallFrame &in)
{
    if (in.callId.isEmpty() || in.from.isEmpty())
        return;
    // With call "a" live, an offer "b" gets "busy" while a repeated offer "a" is ignored. An ended
    // call that is still shown does not count as live, so a new offer replaces it.
    if (hasLiveCall()) {
        if (_current->callId() != in.callId)
            signalling->sendCall(call_frames::replyTo(in, "busy"));
        return;
    }
    // An offer the media layer could not take would only ring for nothing.
    if (!remote_call_input::description(in.data, "offer"))
        return;
    UserProfile caller = signalling->getUser(in.from).value_or(placeholderCaller(in.from));
    std::shared_ptr<Call> call = _makeCall(in.callId, false, std::move(caller), signalling, CallState::Incoming,
                                           json::isExactlyTrue(in.data, "video"));
    // The offer is only stored here; camera and connection wait until the user accepts.
    call->setIncomingOffer(in.fromDevice, in.data);
    _setCurrent(call);
    signalling->sendCall(call_frames::replyTo(in, "ringing"));
    _loop(call_tones::ringtone, call_tones::ringtoneVolume);
    // The notification is only for a user who is not looking at the app; without isAppActive that
    // cannot be told, so none is shown.
    if (isAppActive && !isAppActive() && showCall)
        showCall(*call);
    call->startRingTimer(Call::incomingRingMs);
}

QCoro::Task<void> CallManager::_onCallFrame(std::shared_ptr<Call> call, IncomingCallFrame in)
{
    const QString &op = in.op;
    // Once the answering device is known, only it negotiates and reports its video.
    const bool fromRemoteDevice = !call->remoteDevice() || *call->remoteDevice() == in.fromDevice;
    const bool renegotiation = json::isExactlyTrue(in.data, "renegotiate");
    if (op == QLatin1String("offer")) {
        if (!in.self && renegotiation && fromRemoteDevice)
            co_await call->onReoffer(in.data);
    } else if (op == QLatin1String("accept")) {
        // Another device of this account took the call. Once this device has accepted, the state
        // is no longer Incoming, so an "accept" of the account no longer ends the call here.
        if (in.self && call->state() == CallState::Incoming)
            co_await _finish(call, CallEnd::Elsewhere);
    } else if (op == QLatin1String("answer")) {
        if (renegotiation) {
            if (fromRemoteDevice)
                co_await call->onReanswer(in.data);
        } else if (call->state() == CallState::Outgoing && !in.self) {
            // Only the first usable answer gets here: onAnswer leaves the Outgoing state before it
            // first waits, so a second device answering later is ignored. An unusable answer
            // leaves the state as it was.
            co_await call->onAnswer(in.data, in.fromDevice);
        }
    } else if (op == QLatin1String("ice")) {
        if (fromRemoteDevice)
            co_await call->onIce(in.data);
    } else if (op == QLatin1String("media")) {
        if (fromRemoteDevice)
            call->setRemoteVideo(json::isExactlyTrue(in.data, "video"));
    } else if (op == QLatin1String("reject")) {
        co_await _finish(call, in.self ? CallEnd::Elsewhere : CallEnd::Rejected);
    } else if (op == QLatin1String("hangup")) {
        co_await _finish(call, in.self ? CallEnd::Elsewhere : CallEnd::Hangup);
    } else if (op == QLatin1String("busy")) {
        co_await _finish(call, CallEnd::Busy);
    } else if (op == QLatin1String("offline")) {
        co_await _finish(call, CallEnd::Offline);
    } else if (op == QLatin1String("forbidden")) {
        co_await _finish(call, CallEnd::Forbidden);
    }
}

// Errors of the player are swallowed here and in the two methods below: a missing sound must not
// break a call.
void CallManager::_loop(const QString &asset, double volume)
{
    try {
        _tones.stop();
        _tones.setLooping(true);
        _tones.setVolume(volume);
        _tones.play(asset);
    } catch (...) {
    }
}

void CallManager::_once()
{
    try {
        _tones.stop();
        _tones.setLooping(false);
        _tones.setVolume(call_tones::endToneVolume);
        _tones.play(call_tones::endTone);
    } catch (...) {
    }
}

void CallManager::_stopSounds()
{
    try {
        _tones.stop();
    } catch (...) {
    }
}
