// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/test_server.h"

#include "server/http_connection.h"
#include "server/realtime_hub.h"
#include "server/routes.h"
#include "server/server_state.h"
#include "server/tls_identity.h"

#include <QSslServer>
#include <QSslSocket>

#include <openssl/rand.h>

#include <optional>
#include <stdexcept>

namespace {

// Runs an HTTPS and WebSocket server on the loopback address and lets tests seed, inspect and
// disturb it. Requests from an HttpConnection pass through handle, which finds the session,
// records the request and applies the refresh mode and fault rules before route runs the matching
// handler on ServerState. Upgrade requests take their own path and end in the hub, which takes
// over the socket. Most seeding helpers use invoke, which enters handle without recording or
// faults, and the others change the state directly. Events raised in the state reach open sockets
// through hooks set in the constructor.
constexpr qint64 jsonBodyLimit = 16 * 1024 * 1024;

struct FaultRule
{
    QByteArray method; // empty: any
    QString path;      // exact, or a prefix ending in "*"
    ServerFault fault;
    // A positive value counts down with each use, 0 marks a spent rule that is skipped, and a
    // negative value never runs out.
    int times;
    // With 0 the Status fault answers 500 and the NonJson fault 502. A rule with its own answer
    // uses the value as it stands.
    int status;
    std::optional<Json> answer; // set: this body in place of the real answer

    bool matches(const HttpRequest &request) const
    {
        if (!method.isEmpty() && method != request.method)
            return false;
        if (path.endsWith(QLatin1Char('*')))
            return request.path.startsWith(path.chopped(1));
        return path == request.path;
    }
};

// The scheme must be spelled exactly "Bearer " with its space, 7 characters in all. Any other
// header gives an empty token, which sessionOf treats as no session.
QByteArray bearerToken(const QByteArray &authorization)
{
    return authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
}

// Returns random bytes as base64 text: 33 bytes give 44 characters and 64 bytes give 88. With
// typed set, the first byte is overwritten with 5 after the random fill, so size must then be at
// least 1.
QString randomKey(int size, bool typed)
{
    QByteArray bytes(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), size);
    if (typed)
        bytes[0] = 5;
    return QString::fromLatin1(bytes.toBase64());
}

void writeAndClose(QSslSocket *socket, const QByteArray &statusLine, QObject *owner)
{
    // The HTTP connection that read the upgrade goes away; the socket must outlive it.
    socket->setParent(owner);
    socket->write("HTTP/1.1 " + statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Unlike abort, this lets the written answer go out before the connection closes.
    socket->disconnectFromHost();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

struct TestServer::Impl
{
    explicit Impl(TestServer *owner) : q(owner), hub(state) { }

    TestServer *q;
    // Must stay declared before hub, which is constructed with it. Members are built in this order
    // and destroyed in reverse, so the state also outlives the hub.
    ServerState state;
    RealtimeHub hub;
    QSslServer server;
    QList<RecordedRequest> requests;
    std::vector<FaultRule> faults;
    RefreshMode refreshMode = RefreshMode::Normal;
    bool refuseWebSockets = false;
    quint16 port = 0;

    HttpResponse handle(const HttpRequest &request, bool record);
    HttpResponse route(const HttpRequest &request, const std::optional<ServerSession> &session);
    void upgrade(QSslSocket *socket, const HttpRequest &request);
    std::optional<ServerSession> sessionOf(const HttpRequest &request) const;
    void remember(const HttpRequest &request, const std::optional<ServerSession> &session);
    void onConnection();
};

// A bad token counts as no session instead of an error, so routes without authentication still
// work and the request can still be recorded. The 401 for protected routes comes from route.
std::optional<ServerSession> TestServer::Impl::sessionOf(const HttpRequest &request) const
{
    const QByteArray token = bearerToken(request.header("Authorization"));
    if (token.isEmpty())
        return std::nullopt;
    try {
        return state.authenticate(QString::fromUtf8(token));
    } catch (const ServerError &) {
        return std::nullopt;
    }
}

void TestServer::Impl::remember(const HttpRequest &request, const std::optional<ServerSession> &session)
{
    RecordedRequest r;
    r.method = request.method;
    r.path = request.path;
    r.rawTarget = request.rawTarget;
    r.query = request.query;
    r.body = request.body;
    if (!request.body.isEmpty()) {
        // The last argument turns parse exceptions off, so a body that is not JSON comes back as a
        // discarded value and is stored as null. The raw bytes stay available in r.body.
        r.json = Json::parse(request.body.toStdString(), nullptr, false);
        if (r.json.is_discarded())
            r.json = nullptr;
    }
    r.authorization = request.header("Authorization");
    r.contentType = request.header("Content-Type");
    // The ids are filled in only when the token was valid at the time of the request; the
    // authorization header is recorded either way.
    if (session) {
        r.userId = session->userId;
        r.deviceId = session->deviceId;
    }
    requests.append(std::move(r));
    // Emitted after the append, so a connected slot already finds the request at the end of the
    // list.
    Q_EMIT q->requestReceived();
}

HttpResponse TestServer::Impl::handle(const HttpRequest &request, bool record)
{
    const std::optional<ServerSession> session = sessionOf(request);
    // Seeding calls pass false and so skip the recording, the refresh mode and the fault rules; a
    // test's counted faults are not used up by its own setup.
    if (record) {
        remember(request, session);

        // The refresh mode is checked before the fault rules, so a refresh request it catches does
        // not use up a rule.
        if (request.path == QLatin1String("/api/v1/auth/refresh") && refreshMode != RefreshMode::Normal) {
            if (refreshMode == RefreshMode::Refuse)
                return routes::error({401, QStringLiteral("invalid_refresh_token")});
            HttpResponse stalled;
            stalled.delivery = Delivery::StallHead;
            return stalled;
        }
        // Rules are tried in the order they were added, and the first live match decides. With two
        // rules on one path, set for 1 and 2 times, the first request meets the first rule and the
        // next two meet the second.
        for (FaultRule &rule : faults) {
            if (rule.times == 0 || !rule.matches(request))
                continue;
            if (rule.times > 0)
                --rule.times;
            // A set answer wins over the fault kind, which is then not looked at.
            if (rule.answer)
                return HttpResponse::json(rule.status, QByteArray::fromStdString(rule.answer->dump()));
            HttpResponse out;
            switch (rule.fault) {
            case ServerFault::Status:
                return routes::error({rule.status ? rule.status : 500, QStringLiteral("injected")});
            case ServerFault::NonJson:
                return HttpResponse::bytes(rule.status ? rule.status : 502,
                                           "<html><body>Bad Gateway</body></html>", "text/html");
            case ServerFault::StallHead:
                out.delivery = Delivery::StallHead;
                return out;
            case ServerFault::Drop:
                out.delivery = Delivery::Drop;
                return out;
            case ServerFault::Hold:
                // The real handler runs first, so its changes to the state take effect although
                // the answer is held back. StallBody below works the same way.
                out = route(request, session);
                out.delivery = Delivery::Held;
                return out;
            case ServerFault::StallBody:
                out = route(request, session);
                out.delivery = Delivery::StallBody;
                // Half of the body, rounded down: a body of 201 bytes stalls after 100.
                out.stallAfterBytes = out.body.size() / 2;
                return out;
            }
        }
    }
    return route(request, session);
}

HttpResponse TestServer::Impl::route(const HttpRequest &request, const std::optional<ServerSession> &session)
{
    QStringList params;
    for (const Route &r : routes::all()) {
        // A known path with the wrong method falls through like an unknown one and ends in 404,
        // not 405.
        if (r.method != request.method || !routes::match(r.pattern, request.path, params))
            continue;
        try {
            RouteContext context{state, request, params, {}, nullptr};
            if (r.auth) {
                if (!session)
                    throw ServerError{401, QStringLiteral("unauthorized")};
                context.session = *session;
                // Updated before the body is parsed, so a request refused for bad JSON still
                // counts as activity of the device.
                state.devices.at(session->deviceId).lastSeenAt = QDateTime::currentDateTimeUtc();
            }
            // Raw-body routes get their bytes unparsed through the request. An empty body is not
            // an error here; context.body then keeps its initial value.
            if (!r.rawBody && !request.body.isEmpty()) {
                context.body = Json::parse(request.body.toStdString(), nullptr, false);
                if (context.body.is_discarded())
                    throw ServerError{400, QStringLiteral("bad_json")};
            }
            return r.handler(context);
        } catch (const ServerError &e) {
            return routes::error(e);
        } catch (const std::exception &e) {
            // ServerError does not derive from std::exception and is caught above with its own
            // status. This branch takes the rest, such as a failed at() or a JSON field of the
            // wrong type, and puts the exception text into the 500 answer.
            return routes::error({500, QStringLiteral("internal"), Json{{"what", e.what()}}});
        }
    }
    return routes::error({404, QStringLiteral("not_found")});
}

void TestServer::Impl::upgrade(QSslSocket *socket, const HttpRequest &request)
{
    const std::optional<ServerSession> session = sessionOf(request);
    // Upgrade attempts are recorded even when they are refused below, but fault rules do not apply
    // to them.
    remember(request, session);

    if (request.path != QLatin1String("/api/v1/ws"))
        return writeAndClose(socket, "404 Not Found", &server);
    // Tested before the session, so while sockets are refused a client with a bad token also sees
    // 503 instead of 401.
    if (refuseWebSockets)
        return writeAndClose(socket, "503 Service Unavailable", &server);
    if (!session)
        return writeAndClose(socket, "401 Unauthorized", &server);
    hub.accept(socket, *session);
}

void TestServer::Impl::onConnection()
{
    // Several connections may be waiting when the signal arrives, so the loop runs until none is
    // left.
    while (QTcpSocket *tcp = server.nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(tcp);
        if (!socket) {
            tcp->abort();
            tcp->deleteLater();
            continue;
        }
        // Picks the body limit from the request head. A raw-body route gets one byte more than
        // maxUploadBytes, 52428801 with the default of 50 MiB; other requests, unknown paths
        // included, get the JSON limit. The value is read at each call, so setMaxUploadBytes also
        // affects connections that are already open.
        const auto limit = [this](const HttpRequest &head) -> qint64 {
            for (const Route &r : routes::all()) {
                QStringList params;
                if (r.rawBody && r.method == head.method && routes::match(r.pattern, head.path, params))
                    return state.maxUploadBytes + 1;
            }
            return jsonBodyLimit;
        };
        // No pointer is kept here. The connection becomes a child of the server, which is how the
        // destructor, releaseHeld and setUnreachable find it again.
        new HttpConnection(
            socket, [this](const HttpRequest &request) { return handle(request, true); },
            [this](QSslSocket *s, const HttpRequest &request) { upgrade(s, request); }, limit, &server);
    }
}

TestServer::TestServer(QObject *parent) : QObject(parent), _d(std::make_unique<Impl>(this))
{
    const TlsIdentity &identity = testTlsIdentity();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate);
    tls.setPrivateKey(identity.key);
    // The server does not ask clients for a certificate; they verify the server through
    // clientSslConfiguration.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    _d->server.setSslConfiguration(tls);
    connect(&_d->server, &QSslServer::pendingConnectionAvailable, this, [this] { _d->onConnection(); });
    // Port 0 lets the system choose a free port, so servers running side by side do not collide.
    if (!_d->server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    // Noted because setUnreachable must listen on the same port again for URLs already handed out
    // to keep working.
    _d->port = _d->server.serverPort();

    // These hooks link the state to the sockets. They are in place before any account can be
    // created, so no event misses the hub.
    _d->state.onEvent = [this](const QString &userId, const ServerEvent &event) { _d->hub.push(userId, event); };
    _d->state.onDeviceRevoked = [this](const QString &deviceId) { _d->hub.closeDevice(deviceId); };
    _d->state.iceServers = Json::array({Json{{"urls", Json::array({"stun:127.0.0.1:3478"})}}});
    connect(&_d->hub, &RealtimeHub::frameReceived, this, &TestServer::frameReceived);
    connect(&_d->hub, &RealtimeHub::socketSynced, this, &TestServer::webSocketSynced);
}

TestServer::~TestServer()
{
    // Listening stops first, so no new connection arrives while the sockets and then the remaining
    // HTTP connections are torn down.
    _d->server.close();
    _d->hub.dropAll();
    for (HttpConnection *c : _d->server.findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
        c->abort();
}

quint16 TestServer::port() const
{
    return _d->port;
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

// The path is joined directly to the port, so it must begin with a slash.
QUrl TestServer::url(const QString &path, const QUrlQuery &query) const
{
    QUrl out(baseUrl() + path);
    if (!query.isEmpty())
        out.setQuery(query);
    return out;
}

QUrl TestServer::webSocketUrl() const
{
    return QUrl(QStringLiteral("wss://127.0.0.1:%1/api/v1/ws").arg(port()));
}

QSslConfiguration TestServer::clientSslConfiguration()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the system's list of authorities, so a client with this configuration accepts
    // only certificates that chain to the test authority.
    tls.setCaCertificates({testTlsIdentity().ca});
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

// ---- seeding

TestAnswer TestServer::invoke(const TestAccount &as, const QByteArray &method, const QString &path,
                              const Json &body, const QUrlQuery &query)
{
    // The request is built in memory and handled within this call, without a socket, so its
    // effects are complete on return.
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.query = query;
    // An account without an access token sends no header; createAccount relies on this for
    // registration.
    if (!as.accessToken.isEmpty())
        request.headers.append(qMakePair(QByteArray("Authorization"), as.bearer()));
    if (!body.is_null()) {
        request.body = QByteArray::fromStdString(body.dump());
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    request.bodySize = request.body.size();
    const HttpResponse response = _d->handle(request, false);
    // The body stays null when the answer is empty or not JSON, so callers should check the status
    // before reading fields.
    TestAnswer out{response.status, nullptr};
    if (!response.body.isEmpty()) {
        out.body = Json::parse(response.body.toStdString(), nullptr, false);
        if (out.body.is_discarded())
            out.body = nullptr;
    }
    return out;
}

namespace {

TestAnswer expectOk(TestAnswer answer, const char *what)
{
    // Only 200 passes; another success code such as 201 would throw too. The message names the
    // step and includes the answer, so a broken setup fails at once.
    if (answer.status != 200)
        throw std::runtime_error(std::string("test server seeding failed: ") + what + ": " + answer.body.dump());
    return answer;
}

} // namespace

TestAccount TestServer::createAccount(const QString &username, const QString &password, const QString &displayName)
{
    Json body{{"username", username.toStdString()},
              {"password", password.toStdString()},
              {"device_name", "desktop"},
              {"platform", "windows"},
              {"display_name", (displayName.isEmpty() ? username : displayName).toStdString()}};
    const TestAnswer answer = expectOk(invoke({}, "POST", QStringLiteral("/api/v1/auth/register"), body), "register");
    // Through a const reference, operator[] only reads and never inserts, so each key used below
    // must be in the answer.
    const Json &b = answer.body;
    return TestAccount{QString::fromStdString(b["user"]["id"].get<std::string>()),
                       QString::fromStdString(b["user"]["username"].get<std::string>()),
                       password,
                       QString::fromStdString(b["device"]["id"].get<std::string>()),
                       b["device"]["device_number"].get<int>(),
                       QString::fromStdString(b["access_token"].get<std::string>()),
                       QString::fromStdString(b["refresh_token"].get<std::string>())};
}

// Works on the state directly, so no password is needed, not even the cloud password. The account
// passed in keeps its own device and tokens, and the result differs from it only in the device
// fields and tokens.
TestAccount TestServer::addDevice(const TestAccount &account, const QString &deviceName)
{
    const ServerSignIn in = _d->state.addDevice(account.userId, deviceName, QStringLiteral("windows"));
    TestAccount out = account;
    out.deviceId = in.deviceId;
    out.deviceNumber = _d->state.devices.at(in.deviceId).number;
    out.accessToken = in.accessToken;
    out.refreshToken = in.refreshToken;
    return out;
}

// Recreates a known account and device here with the same ids, number and tokens, so a client
// holding them can go on using them. Keys, chats and events are not carried over, and no event is
// raised.
TestAccount TestServer::cloneAccount(const TestAccount &account)
{
    ServerState &st = _d->state;
    // The user may exist already when a second device of the same account is cloned; then only the
    // device is added.
    if (!st.users.count(account.userId)) {
        ServerUser user;
        user.id = account.userId;
        user.username = account.username;
        user.password = account.password;
        user.displayName = account.username;
        st.users[user.id] = std::move(user);
    }
    ServerUser &user = st.users.at(account.userId);
    ServerDevice device;
    device.id = account.deviceId;
    device.userId = account.userId;
    device.name = QStringLiteral("desktop");
    device.platform = QStringLiteral("windows");
    device.number = account.deviceNumber;
    device.lastSeenAt = QDateTime::currentDateTimeUtc();
    user.deviceIds.append(device.id);
    // Keeps later devices from getting a number already in use: cloning device 3 into a new user
    // sets the counter to 4, and cloning device 1 afterwards leaves it at 4.
    user.nextDeviceNumber = std::max(user.nextDeviceNumber, account.deviceNumber + 1);
    st.devices[device.id] = std::move(device);
    st.adoptTokens(account.deviceId, account.accessToken, account.refreshToken);
    return account;
}

// Uploads key material through the real route. The texts have the right lengths but are random,
// and the signature is not computed from the prekey, so they suit tests of key handling, not of
// real encryption.
void TestServer::seedKeys(const TestAccount &device, int oneTimePrekeys)
{
    Json prekeys = Json::array();
    // Key ids start at 1; a count of 0 uploads an empty list.
    for (int i = 1; i <= oneTimePrekeys; ++i)
        prekeys.push_back(Json{{"key_id", i}, {"public_key", randomKey(33, true).toStdString()}});
    const Json body{{"registration_id", 1000 + device.deviceNumber},
                    {"identity_key", randomKey(33, true).toStdString()},
                    {"signed_prekey_id", 1},
                    {"signed_prekey", randomKey(33, true).toStdString()},
                    {"signed_prekey_signature", randomKey(64, false).toStdString()},
                    {"one_time_prekeys", prekeys}};
    expectOk(invoke(device, "PUT", QStringLiteral("/api/v1/keys"), body), "keys");
}

// Tokens already issued stay valid; only later logins have to give the password.
void TestServer::setCloudPassword(const TestAccount &account, const QString &password, const QString &hint)
{
    ServerUser &user = _d->state.user(account.userId);
    user.cloudPassword = password;
    user.cloudHint = hint;
}

QString TestServer::createDirectChat(const TestAccount &a, const TestAccount &b)
{
    const Json body{{"type", "direct"}, {"user_id", b.userId.toStdString()}};
    return QString::fromStdString(
        expectOk(invoke(a, "POST", QStringLiteral("/api/v1/chats"), body), "direct chat").body["id"].get<std::string>());
}

QString TestServer::createSavedChat(const TestAccount &account)
{
    // Naming the account as its own peer is what makes this the saved-messages chat.
    return createDirectChat(account, account);
}

// The owner is taken from the access token and need not be among the members.
QString TestServer::createGroup(const TestAccount &owner, const QString &title, const QList<TestAccount> &members)
{
    Json ids = Json::array();
    for (const TestAccount &m : members)
        ids.push_back(m.userId.toStdString());
    const Json body{{"type", "group"}, {"title", title.toStdString()}, {"member_ids", ids}};
    return QString::fromStdString(
        expectOk(invoke(owner, "POST", QStringLiteral("/api/v1/chats"), body), "group").body["id"].get<std::string>());
}

int64_t TestServer::postText(const TestAccount &sender, const QString &chatId, const QString &text)
{
    // A fresh id each time makes every call a new message, never a repost. The text is sent in
    // plain form, without envelopes.
    const Json body{{"id", ServerState::newId().toStdString()},
                    {"kind", "text"},
                    {"attachment_ids", Json::array()},
                    {"body", text.toStdString()}};
    return expectOk(invoke(sender, "POST", QStringLiteral("/api/v1/chats/") + chatId + QStringLiteral("/messages"), body),
                    "message")
        .body["seq"]
        .get<int64_t>();
}

void TestServer::pushEvent(const QString &userId, const QString &type, const Json &payload)
{
    // No route or check is involved: type and payload go out as given, and an unknown user is
    // silently skipped.
    _d->state.emitEvent({userId}, type, payload);
}

void TestServer::setMaxUploadBytes(qint64 bytes)
{
    _d->state.maxUploadBytes = bytes;
}

void TestServer::setLinkPreview(const QString &url, const Json &answer)
{
    _d->state.linkPreviews[url] = answer;
}

void TestServer::setUpdateManifest(const Json &manifest)
{
    // JSON null removes the manifest instead of storing a null value, so the state can tell "none"
    // from a real one.
    if (manifest.is_null())
        _d->state.updateManifest.reset();
    else
        _d->state.updateManifest = manifest;
}

void TestServer::setUpdatePackage(const QString &name, const PackageServing &serving)
{
    // Stored as a shared constant copy, so replacing a package does not disturb code that still
    // holds the earlier one.
    _d->state.packages[name] = std::make_shared<const PackageServing>(serving);
}

QUrl TestServer::packageUrl(const QString &name) const
{
    return url(QStringLiteral("/packages/") + name);
}

void TestServer::setIceServers(const Json &servers)
{
    _d->state.iceServers = servers;
}

void TestServer::rewriteCallFingerprints(const QString &fingerprint)
{
    _d->state.callFingerprint = fingerprint;
}

// ---- inspecting

ServerState &TestServer::state()
{
    return _d->state;
}

// Gives a live view, not a copy: later edits show through the pointer, which stays valid as long
// as the message remains in the map.
const ServerMessage *TestServer::storedMessage(const QString &messageId) const
{
    const auto it = _d->state.messages.find(messageId);
    return it == _d->state.messages.end() ? nullptr : &it->second;
}

std::vector<const ServerMessage *> TestServer::storedMessages(const QString &chatId) const
{
    std::vector<const ServerMessage *> out;
    const auto chat = _d->state.chats.find(chatId);
    if (chat == _d->state.chats.end())
        return out;
    // The order is that of messageIds. Each listed id must have its message, since at() throws
    // otherwise; an unknown chat gives an empty list above.
    for (const QString &id : chat->second.messageIds)
        out.push_back(&_d->state.messages.at(id));
    return out;
}

int TestServer::openWebSockets(const QString &userId, const QString &deviceId) const
{
    return _d->hub.openSockets(userId, deviceId);
}

// ---- recording

const QList<RecordedRequest> &TestServer::requests() const
{
    return _d->requests;
}

// Compares the full path without wildcards and returns copies, which survive clearRequests, unlike
// references into requests().
QList<RecordedRequest> TestServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : _d->requests) {
        if (r.method == method && r.path == path)
            out.append(r);
    }
    return out;
}

void TestServer::clearRequests()
{
    _d->requests.clear();
}

const std::vector<ReceivedFrame> &TestServer::receivedFrames() const
{
    return _d->hub.received;
}

void TestServer::clearFrames()
{
    _d->hub.received.clear();
}

// ---- faults

void TestServer::expireAccessTokens()
{
    _d->state.expireAccessTokens();
}

void TestServer::setRefreshMode(RefreshMode mode)
{
    // Holds until it is set again; unlike a fault rule it has no count.
    _d->refreshMode = mode;
}

void TestServer::failRequests(const QByteArray &method, const QString &path, ServerFault fault, int times, int status)
{
    // The answer member is left unset, which lets the fault kind decide what happens.
    _d->faults.push_back({method, path, fault, times, status});
}

void TestServer::answerRequests(const QByteArray &method, const QString &path, const Json &answer, int times,
                                int status)
{
    // The fault kind only fills its place here, because handle returns the given answer before
    // looking at it.
    _d->faults.push_back({method, path, ServerFault::Status, times, status, answer});
}

void TestServer::clearFaults()
{
    // Answers already held or stalled are not affected; held ones still wait for releaseHeld.
    _d->faults.clear();
}

void TestServer::releaseHeld()
{
    // A held answer was computed when its request came in, so it shows the state of that moment
    // and not of the release.
    for (HttpConnection *c : _d->server.findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
        c->release();
}

void TestServer::setUnreachable(bool unreachable)
{
    // Only connections are cut: accounts, tokens, messages and event logs survive, so clients can
    // resume once the server listens again.
    if (unreachable) {
        _d->server.close();
        _d->hub.dropAll();
        for (HttpConnection *c : _d->server.findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
            c->abort();
        return;
    }
    // Calling this while the server already listens does nothing. Otherwise it needs the original
    // port, and throws if that can no longer be bound.
    if (!_d->server.isListening() && !_d->server.listen(QHostAddress::LocalHost, _d->port))
        throw std::runtime_error("test server: cannot listen again on its port");
}

void TestServer::setRefuseWebSockets(bool refuse)
{
    // Affects new upgrades only; sockets already open stay until dropWebSockets closes them.
    _d->refuseWebSockets = refuse;
}

void TestServer::dropWebSockets()
{
    _d->hub.dropAll();
}

void TestServer::reportExtraDevice(const QString &deviceId, int times)
{
    // There is one slot for the device and its count, so a new call replaces an earlier one even
    // if that was not used up. The same holds for listStaleDevice.
    _d->state.forcedExtraDevice = deviceId;
    _d->state.forcedExtraTimes = times;
}

void TestServer::listStaleDevice(const QString &deviceId, int times)
{
    _d->state.staleListedDevice = deviceId;
    _d->state.staleListedTimes = times;
}

void TestServer::setIdempotentReposts(bool on)
{
    _d->state.idempotentReposts = on;
}
