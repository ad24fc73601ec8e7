// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An in-process messenger server for online tests: HTTPS for "/api/v1/..." and WSS for
// "/api/v1/ws" on one free port of 127.0.0.1, with the whole state in memory.
//
//   TestServer server;                                  // listening once constructed
//   QNetworkRequest r(server.url("/api/v1/me"));
//   r.setSslConfiguration(TestServer::clientSslConfiguration());   // trusts only the test CA
//   auto alice = server.createAccount("alice");         // user, device and tokens
//   r.setRawHeader("Authorization", "Bearer " + alice.accessToken.toUtf8());
//
// The server runs on the thread that made it: wait with the event loop (QSignalSpy::wait,
// QTRY_*, QCoro::waitFor), never with a blocking waitFor...() of a socket.
//
// Seeding goes through the same code as the HTTP routes (so it emits the same events) but is
// not recorded. Faults are switches; each rule names a method and a path ("*" at the end
// matches a prefix) and a number of requests it applies to.

#include "core/json.h"
#include "server/package_serving.h"
#include "server/received_frame.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <vector>

struct ServerMessage;
class ServerState;

// One request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QString path;
    QByteArray rawTarget;  // path and query as sent, still percent-encoded
    QUrlQuery query;
    QByteArray body;
    Json json;             // the body as JSON; null when empty or not JSON
    QByteArray authorization; // the Authorization header as sent, empty when none
    QByteArray contentType;
    QString userId;        // whom a valid bearer token names; empty otherwise
    QString deviceId;
};

// A signed-in device of a seeded account.
struct TestAccount
{
    QString userId;
    QString username;
    QString password;
    QString deviceId;
    int deviceNumber = 0;
    QString accessToken;
    QString refreshToken;

    QByteArray bearer() const { return "Bearer " + accessToken.toUtf8(); }
};

// What a seeding call answered.
struct TestAnswer
{
    int status = 0;
    Json body;
};

enum class ServerFault {
    Status,    // an error answer {"error": {"code": "injected"}} with the given status (default 500)
    NonJson,   // an HTML body with the given status (default 502)
    StallHead, // nothing is answered; the connection stays open
    StallBody, // the real answer's head and half its body, then nothing
    Drop,      // the connection closes without an answer (Qt then tries the request up to 3 more times)
    Hold,      // the answer as of its arrival, written only by releaseHeld()
};

enum class RefreshMode {
    Normal,
    Refuse, // 401 "invalid_refresh_token"; the token pair stays valid otherwise
    Stall,  // never answered
};

class TestServer : public QObject
{
    Q_OBJECT

public:
    explicit TestServer(QObject *parent = nullptr);
    ~TestServer() override;

    // ---- addresses and TLS
    quint16 port() const;
    QString baseUrl() const;               // "https://127.0.0.1:<port>"
    QUrl url(const QString &path, const QUrlQuery &query = {}) const;
    QUrl webSocketUrl() const;             // "wss://127.0.0.1:<port>/api/v1/ws"
    // Trusts only the CA of the test certificate; hand it to the client under test.
    static QSslConfiguration clientSslConfiguration();

    // ---- seeding
    TestAccount createAccount(const QString &username, const QString &password = QStringLiteral("secret"),
                              const QString &displayName = {});
    // Another device of the same user, with its own tokens.
    TestAccount addDevice(const TestAccount &account, const QString &deviceName = QStringLiteral("laptop"));
    // The same user, device and token pair on this server (for moving an account between servers).
    TestAccount cloneAccount(const TestAccount &account);
    // Uploads well-formed (random) keys for the device, as PUT "/api/v1/keys" would.
    void seedKeys(const TestAccount &device, int oneTimePrekeys = 3);
    void setCloudPassword(const TestAccount &account, const QString &password, const QString &hint = {});
    QString createDirectChat(const TestAccount &a, const TestAccount &b);
    QString createSavedChat(const TestAccount &account);
    QString createGroup(const TestAccount &owner, const QString &title, const QList<TestAccount> &members);
    // A plain text message; returns its seq.
    int64_t postText(const TestAccount &sender, const QString &chatId, const QString &text);
    // Any endpoint as the device (not recorded, faults not applied).
    TestAnswer invoke(const TestAccount &as, const QByteArray &method, const QString &path,
                      const Json &body = nullptr, const QUrlQuery &query = {});
    // Appends an event to the user's log and pushes it live.
    void pushEvent(const QString &userId, const QString &type, const Json &payload);
    void setMaxUploadBytes(qint64 bytes);
    void setLinkPreview(const QString &url, const Json &answer);
    void setUpdateManifest(const Json &manifest); // null: GET "/api/v1/updates/latest" answers 404
    void setIceServers(const Json &servers);
    // Empty: call descriptions are relayed untouched.
    void rewriteCallFingerprints(const QString &fingerprint);
    // Served without authentication at packageUrl(name).
    void setUpdatePackage(const QString &name, const PackageServing &serving);
    QUrl packageUrl(const QString &name) const;

    // ---- inspecting the stored state
    ServerState &state();
    const ServerMessage *storedMessage(const QString &messageId) const;
    std::vector<const ServerMessage *> storedMessages(const QString &chatId) const; // seq order
    // Synced websockets of the user, or of one device.
    int openWebSockets(const QString &userId, const QString &deviceId = {}) const;

    // ---- recording
    const QList<RecordedRequest> &requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    void clearRequests();
    const std::vector<ReceivedFrame> &receivedFrames() const;
    void clearFrames();

    // ---- faults
    // Every access token issued so far answers 401; refresh tokens stay valid.
    void expireAccessTokens();
    void setRefreshMode(RefreshMode mode);
    // The next `times` matching requests get the fault (times < 0: all of them).
    void failRequests(const QByteArray &method, const QString &path, ServerFault fault, int times = 1,
                      int status = 0);
    // The next `times` matching requests are answered with this body and status, unhandled.
    void answerRequests(const QByteArray &method, const QString &path, const Json &answer, int times = 1,
                        int status = 200);
    void clearFaults();
    // Writes every answer that a Hold fault keeps back.
    void releaseHeld();
    // On: the port refuses connections and every open connection and websocket is closed.
    // Off: the same port listens again.
    void setUnreachable(bool unreachable);
    void setRefuseWebSockets(bool refuse); // upgrades answered 503
    void dropWebSockets();                 // closes every open websocket at once
    // The next `times` encrypted posts and edits are refused as "stale_devices" naming this device.
    void reportExtraDevice(const QString &deviceId, int times = 1);
    // The next `times` key-bundle lists of the device's user still name it, though it is revoked.
    void listStaleDevice(const QString &deviceId, int times = 1);
    void setIdempotentReposts(bool on); // off: a repeated message id answers 409 "duplicate_id"

Q_SIGNALS:
    void requestReceived();
    void frameReceived();
    void webSocketSynced();

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};
