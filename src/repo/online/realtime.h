// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "core/serial_queue.h"
#include "repo/connection_status.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QWebSocket>

// What the owner gives the client, in this order.
struct RealtimeCallbacks
{
    // A current access token, or none when no connection should be tried now.
    std::function<QCoro::Task<std::optional<QString>>()> tokenSource;
    // The id of the last handled pushed event, 0 when none.
    std::function<int64_t()> cursorSource;
    // Handles one pushed event; the next one waits until it is done.
    std::function<QCoro::Task<void>(Json event)> onEvent;
    std::function<void(QString chatId, QString userId)> onTyping;
    std::function<void(QString userId, bool online, std::optional<QDateTime> lastSeen)> onPresence;
    std::function<void(Json frame)> onCall;
    std::function<void(ConnectionStatus)> onStatus;
    // The server finished replaying the events after the cursor.
    std::function<void()> onSynced;
};

// The product's timings; tests scale them down.
struct RealtimeOptions
{
    // Certificates are always verified; a caller that trusts a private CA passes it here.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    std::chrono::milliseconds openTimeout{std::chrono::seconds(15)};
    std::chrono::milliseconds pingInterval{std::chrono::seconds(20)};
    // How long stop waits for the server's close before dropping the connection.
    std::chrono::milliseconds closeTimeout{std::chrono::seconds(3)};
    // One step of the back-off; the jitter is drawn below one step.
    std::chrono::milliseconds backoffUnit{std::chrono::seconds(1)};
    // A uniform whole number in [0, bound); an ordinary generator by default.
    std::function<int(int bound)> random;
};

// The websocket of one online account: replays and hands over pushed events in order, passes
// typing, presence and call frames on, and reconnects by itself with a growing delay.
class Realtime : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxAttempt = 6;

    Realtime(QString server, RealtimeCallbacks callbacks, RealtimeOptions options = {}, QObject *parent = nullptr);
    ~Realtime() override;

    void start();
    QCoro::Task<void> stop();
    // Reconnects now when running without an open socket; otherwise nothing.
    void kick();
    void sendPresence(bool active);
    void sendTyping(const QString &chatId);
    // False without an open socket. The frame is sent with "type" set to "call".
    bool sendCall(const Json &frame);
    bool connected() const { return _channel != nullptr; }

    // The reconnect delay after the given number of failures, plus the jitter.
    static std::chrono::milliseconds retryDelay(int attempt, std::chrono::milliseconds unit,
                                                std::chrono::milliseconds jitter);
    // The delay of the pending reconnect, if one is pending.
    std::optional<std::chrono::milliseconds> pendingRetry() const;

private:
    QCoro::Task<void> _connect();
    void _onFrame(const QString &text);
    void _onClosed(QWebSocket *socket);
    void _scheduleRetry();
    QCoro::Task<void> _handleEvent(Json event);
    QCoro::Task<void> _handleSynced(uint64_t generation);
    void _onPingDue();
    void _send(const Json &frame);
    void _status(ConnectionStatus status);
    static QCoro::Task<void> _closeBounded(QWebSocket *socket, std::chrono::milliseconds limit);

    QString _server;
    RealtimeCallbacks _callbacks;
    RealtimeOptions _options;
    QPointer<QWebSocket> _channel;
    QPointer<QWebSocket> _opening;
    bool _running = false;
    int _attempt = 0;
    QTimer _retryTimer;
    QTimer _pingTimer;
    bool _pongPending = false;
    // Pushed events and the "synced" marker, handled one after another in arrival order.
    std::unique_ptr<SerialQueue> _chain;
    bool _active = true;
    // Each connection attempt gets a number; a superseded attempt gives up its socket.
    uint64_t _generation = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
