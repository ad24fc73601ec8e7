// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call.h"
#include "calls/call_environment.h"
#include "data/models.h"
#include "state/platform_services.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <memory>

class CallSignalling;
class CallTimer;
class CallTonePlayer;
struct IncomingCallFrame;

// The one coordinator of calls for the run: listens to the call frames of every attached
// account, keeps at most one current call, and turns frames, the user's actions and timers into
// that call's states. Everything runs on the UI thread.
class CallManager : public QObject, public CallService
{
    Q_OBJECT
    Q_PROPERTY(Call *current READ current NOTIFY currentChanged)

public:
    // An ended call stays current this long, so that the overlay can say why it ended.
    static constexpr int endedShownMs = 1600;

    CallManager(CallEnvironment environment, CallTonePlayer &tones, QObject *parent = nullptr);
    ~CallManager() override;

    // Installed by the notification service. A missing isAppActive or showCall means no toast.
    std::function<void(Call &call)> showCall;
    std::function<void()> cancelCall;
    std::function<bool()> isAppActive;

    // CallService: an account's frames reach the manager from attach to detach; attaching one
    // twice changes nothing. A live call of an account that goes away goes on.
    void attach(OnlineRepository &session) override;
    void detach(OnlineRepository &session) override;
    void attachSignalling(std::shared_ptr<CallSignalling> signalling);
    void detachSignalling(CallSignalling *signalling);
    // The signalling of an attached account, or null.
    std::shared_ptr<CallSignalling> signallingOf(OnlineRepository &session) const;

    Call *current() const { return _current.get(); }
    std::shared_ptr<Call> currentCall() const { return _current; }
    bool hasLiveCall() const { return _current && !_current->ended(); }

    // Null while a call is live; the call otherwise, also when it failed at once.
    QCoro::Task<std::shared_ptr<Call>> startCall(std::shared_ptr<CallSignalling> signalling, UserProfile peer, bool video);
    QCoro::Task<void> accept();
    QCoro::Task<void> reject();
    QCoro::Task<void> hangup(CallEnd reason = CallEnd::Hangup);

    // The overlay's buttons; they run on by themselves.
    Q_INVOKABLE void pressAccept();
    Q_INVOKABLE void pressReject();
    Q_INVOKABLE void pressHangup();

Q_SIGNALS:
    void currentChanged();

private:
    struct Attachment
    {
        std::shared_ptr<CallSignalling> signalling;
        std::unique_ptr<QObject> listener; // deleting it drops frames already posted
    };

    QCoro::Task<void> _onFrame(std::shared_ptr<CallSignalling> signalling, Json frame);
    void _onOffer(const std::shared_ptr<CallSignalling> &signalling, const IncomingCallFrame &frame);
    QCoro::Task<void> _onCallFrame(std::shared_ptr<Call> call, IncomingCallFrame frame);
    QCoro::Task<void> _finish(std::shared_ptr<Call> call, CallEnd reason);
    // Any error of a set-up step ends the call failed, written to the debug output.
    QCoro::Task<void> _failOnError(std::shared_ptr<Call> call, QCoro::Task<void> step, QString debugPrefix);
    std::shared_ptr<Call> _makeCall(QString callId, bool outgoing, UserProfile peer,
                                    std::shared_ptr<CallSignalling> signalling, CallState state, bool video);
    void _setCurrent(std::shared_ptr<Call> call);
    void _onRingTimeout(const std::weak_ptr<Call> &call);
    void _clearEnded();

    void _loop(const QString &asset, double volume);
    void _once();
    void _stopSounds();

    const CallEnvironment _environment;
    CallTonePlayer &_tones;
    std::map<const CallSignalling *, Attachment> _attached;
    std::map<const OnlineRepository *, std::shared_ptr<CallSignalling>> _sessions;
    std::shared_ptr<Call> _current;
    std::unique_ptr<CallTimer> _clearTimer;
    std::weak_ptr<Call> _clearing;
};
