// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora from what the program itself makes: a real backup of the demo
// workspace, real settings.json, payloads, sealed files and PIN records, and the server's objects
// and frames as the test server sends them; with a second folder, the crafted inputs of known
// faults too. Usage: make_fuzz_seeds <fuzz/corpus folder> [<fuzz/regressions folder>].
#include "crafted_inputs.h"
#include "fuzz_support.h"

#include "config.h"
#include "core/crypto.h"
#include "core/gzip.h"
#include "core/json.h"
#include "core/text.h"
#include "crypto/file_cipher.h"
#include "data/backup.h"
#include "data/database.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "repo/online/e2e_payload.h"
#include "repo/online/online_account.h"
#include "repo/online/realtime_frame.h"
#include "repo/online/tokens.h"
#include "security/app_lock.h"
#include "security/key_vault.h"
#include "security/memory_store.h"
#include "server/realtime_hub.h"
#include "server/server_state.h"
#include "state/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each seed function builds real objects with the program's own code, turns them into bytes and
// passes these to put(), which files them under corpusRoot in one folder per harness. main sets
// corpusRoot and work before it calls the first of them, because put() and workPath() read these
// globals unchecked. The seed functions use no results of each other and share only the scratch
// folder, where their file names must not clash. Ids, keys and nonces are random, so two runs give
// different bytes under the same names. A failed fuzz::check aborts the whole run.
QString corpusRoot;
// Borrowed from a local of main: null before main sets it, and valid only until main returns, when
// the folder is removed.
QTemporaryDir *work = nullptr;

// Replaces a seed of the same name, so names must be unique within one harness folder.
void put(const char *harness, const QString &name, const QByteArray &bytes)
{
    const QDir dir(QDir(corpusRoot).filePath(QLatin1String(harness)));
    // QFile creates no folders; this makes the harness folder and any missing parents, and does
    // nothing when they exist.
    dir.mkpath(QStringLiteral("."));
    QFile file(dir.filePath(name));
    fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                "cannot write a seed");
}

// A file that cannot be opened aborts the run, so it is never taken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    fuzz::check(file.open(QIODevice::ReadOnly), "cannot read back a made file");
    return file.readAll();
}

QString workPath(const QString &name)
{
    return QDir(work->path()).filePath(name);
}

// Unlike put(), this creates no folder: the path must lie in one that exists.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                "cannot write a work file");
}

// The demo workspace with one attachment, backed up; the seeds are the file's inner layers.
void backupSeeds()
{
    // Used twice: to make the backup, and below to derive the key that opens it again.
    const QString password = QStringLiteral("seed password");
    auto db = AppDatabase::open(workPath(QStringLiteral("local.db")), QString(64, u'a'));
    LocalWorkspace workspace(std::move(db), workPath(QStringLiteral("files")));
    const QList<UserProfile> profiles = workspace.seedDemo();
    LocalDemoRepository repository(workspace, profiles.front().id);
    const Chat direct = repository.openDirectSync(profiles[1].id);
    const QString picked = workPath(QStringLiteral("note.txt"));
    // The 19 given to sendFiles is this text's length in bytes: 18 characters and the newline.
    // Change both together.
    writeFile(picked, QByteArrayLiteral("a short attachment\n"));
    fuzz::finish(repository.sendFiles(direct.id, {PickedFile{picked, QStringLiteral("Заметка.txt"), 19,
                                                             QStringLiteral("text/plain")}}));
    const QByteArray file = fuzz::finish(Backup::create(workspace.db(), password));
    // The backup is already held in memory, so the workspace can close before its bytes are taken
    // apart.
    fuzz::finish(workspace.close());

    // The offsets follow the backup's layout: 5 bytes of header, salt at 5 to 20, nonce at 21 to
    // 32, ciphertext from 33, and the tag in the last 16. A file of 1000 bytes has 1000 - 33 - 16
    // = 951 bytes of ciphertext, at 33 to 983. If the format changes, these numbers must follow,
    // or decryption fails the check below.
    const QByteArray salt = file.mid(5, 16);
    const QByteArray nonce = file.mid(21, 12);
    const std::optional<QByteArray> stream = crypto::aes256GcmDecrypt(
        Backup::_key(password, salt), nonce, file.mid(33, file.size() - 33 - 16), file.right(16));
    fuzz::check(stream.has_value(), "the made backup does not open");
    const std::optional<QByteArray> document = gzip::decompress(*stream, Backup::maxDocumentSize);
    fuzz::check(document.has_value(), "the made backup does not inflate");
    // The inflated document feeds three harnesses; the still compressed stream, one layer further
    // out, feeds the inflater.
    put("backup_document", QStringLiteral("demo_workspace"), *document);
    put("backup_restore", QStringLiteral("demo_workspace"), *document);
    put("json_readers", QStringLiteral("backup_document"), *document);
    put("gzip_inflate", QStringLiteral("backup_stream"), *stream);
}

void settingsSeeds()
{
    Settings settings = Settings::load(work->path());
    settings.theme = ThemeMode::dark;
    settings.locale = QStringLiteral("en");
    settings.lastMode = QStringLiteral("online");
    settings.onlineAccounts << OnlineAccount(QStringLiteral("https://chat.example.org"), text::newUuid(),
                                             QStringLiteral("alice"), text::newUuid(), 2);
    // Taken from an entry of the list, so the active account names one that is present.
    settings.activeOnlineAccount = settings.onlineAccounts.front().key();
    settings.folders.append(ChatFolder{text::newUuid(), QStringLiteral("Работа"), false, true, false,
                                       {text::newUuid(), text::newUuid()}});
    settings.save();
    // Read back from disk after save(), so the seed holds exactly what was written there.
    const QByteArray saved = readAll(settings.file());
    put("settings_file", QStringLiteral("saved"), saved);
    put("json_readers", QStringLiteral("settings"), saved);
    put("settings_file", QStringLiteral("defaults"), json::dumpPretty(Settings::memory().toJson(), 2));
}

void payloadSeeds()
{
    E2ePayload text;
    // Cyrillic, a character outside the basic plane, quotes and a newline bring multi-byte UTF-8
    // and JSON escapes into the seed.
    text.text = QStringLiteral("Привет \U0001F642 \"quoted\"\n");
    text.replyTo = text::newUuid();
    put("e2e_payload", QStringLiteral("text"), writeE2ePayload(text));
    E2ePayload files;
    files.fwd = text::newUuid();
    Attachment attachment;
    attachment.remoteId = text::newUuid();
    attachment.name = QStringLiteral("photo.jpg");
    attachment.mime = QStringLiteral("image/jpeg");
    attachment.size = 48213;
    // Nothing is encrypted under this key and nonce; the payload only carries them as text.
    attachment.encKey = text::toBase64(crypto::randomBytes(32));
    attachment.encNonce = QStringLiteral("v2:") + text::toBase64(crypto::randomBytes(8));
    files.attachments << attachment;
    put("e2e_payload", QStringLiteral("attachment"), writeE2ePayload(files));
    put("json_readers", QStringLiteral("e2e_payload"), writeE2ePayload(files));
}

void serverSeeds()
{
    ServerState state;
    std::vector<ServerEvent> events;
    // Set before the first account is registered, so events from every later call are collected.
    // The recipient is dropped; only the event is kept.
    state.onEvent = [&events](const QString &, const ServerEvent &event) { events.push_back(event); };
    const auto signIn = [&state](const char *name) {
        return state.registerAccount(Json{{"username", name}, {"password", "pw"}, {"device_name", "desk"}});
    };
    const ServerSignIn alice = signIn("alice");
    const ServerSignIn boris = signIn("boris");
    const ServerSignIn vika = signIn("vika");
    ServerChat &direct = state.createDirect(alice.userId, boris.userId);
    ServerChat &group = state.createGroup(alice.userId, QStringLiteral("Группа"), {boris.userId, vika.userId});
    const ServerSession session{alice.userId, alice.deviceId};
    const QString messageId = text::newUuid();
    state.postMessage(session, group.id, Json{{"id", messageId.toStdString()}, {"body", "Всем привет"}});

    put("server_objects", QStringLiteral("user"), json::dump(state.userJson(state.user(alice.userId))));
    put("server_objects", QStringLiteral("direct_chat"), json::dump(state.chatJson(direct)));
    put("server_objects", QStringLiteral("group_chat"), json::dump(state.chatJson(group)));
    put("server_objects", QStringLiteral("message"),
        json::dump(Json::array({state.messageJson(state.message(messageId), boris.deviceId)})));
    put("server_objects", QStringLiteral("tokens"),
        json::dump(Tokens{alice.accessToken, alice.refreshToken}.toJson()));
    // Each member gets the same event: one frame of each type.
    for (const ServerEvent &event : events)
        put("realtime_frames", QStringLiteral("event_") + QString(event.type).replace(u'.', u'_'),
            json::dump(eventFrame(event, boris.deviceId)));
    // This frame does not pass through eventFrame(), so its type is added by hand.
    Json presence = state.presenceJson(alice.userId, boris.userId);
    presence["type"] = "presence";
    put("realtime_frames", QStringLiteral("presence"), json::dump(presence));
    const Json offer{{"call_id", text::newUuid().toStdString()}, {"to", boris.userId.toStdString()},
                     {"kind", "offer"}, {"sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n"}};
    put("realtime_frames", QStringLiteral("call"), json::dump(realtime_frame::outgoingCall(offer)));
}

void cipherSeeds()
{
    const QString plain = workPath(QStringLiteral("plain.bin"));
    const QString sealed = workPath(QStringLiteral("sealed.bin"));
    // An empty file and a short one. Both rounds reuse the same two paths, so the sealed file must
    // be read before the next round overwrites it.
    for (const int size : {0, 100}) {
        writeFile(plain, crypto::randomBytes(size));
        const auto [key, nonce] = fuzz::finish(FileCipher::encryptFile(plain, sealed));
        // Key and nonce take a line each and the sealed bytes come last, since they may contain
        // newlines themselves; fuzz::Input can split this with two line() calls and rest().
        put("file_cipher", QStringLiteral("sealed_%1").arg(size), key.toUtf8() + '\n' + nonce.toUtf8() + '\n' + readAll(sealed));
    }
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray nonce = crypto::randomBytes(12);
    const crypto::Sealed older = crypto::aes256GcmEncrypt(key, nonce, QByteArrayLiteral("an older attachment"));
    // Raw key bytes could contain a newline and break the line split, hence base64. The tag
    // follows the ciphertext, as in a backup.
    put("attachment_cipher", QStringLiteral("sealed"),
        text::toBase64(key).toUtf8() + '\n' + text::toBase64(nonce).toUtf8() + '\n' + older.ciphertext + older.tag);
}

void pinSeeds()
{
    // Shared with the vault, so the record that setPin() stores can be read straight from here
    // afterwards.
    auto store = std::make_shared<MemoryStore>();
    const SecureKeyVault vault(store);
    AppLock lock(vault);
    fuzz::finish(lock.setPin(QStringLiteral("4821")));
    const QByteArray record = store->entries().value(QStringLiteral("applock.pin")).toUtf8();
    // One record with two PINs: the one it was made from and one that does not match, to reach
    // both outcomes.
    put("pin_record", QStringLiteral("right_pin"), "4821\n" + record);
    put("pin_record", QStringLiteral("wrong_pin"), "0000\n" + record);
}

void textSeeds()
{
    // Base64 works in groups of three bytes: 1 and 31 leave one byte over, 2 leaves two and 3
    // leaves none.
    for (const int size : {1, 2, 3, 31})
        put("text_helpers", QStringLiteral("base64_%1").arg(size), text::toBase64(crypto::randomBytes(size)).toUtf8());
    put("text_helpers", QStringLiteral("utf8"), QStringLiteral("  Привет \U0001F44B\u00a0").toUtf8());
    // Names carry the length in bytes, not characters: 0, 12 and 26, the last from 8 + 1 + 12 + 1
    // + 4.
    for (const char *sample : {"", "a short text", "Всем привет \xF0\x9F\x91\x8B"})
        put("gzip_inflate", QStringLiteral("text_%1").arg(qstrlen(sample)), gzip::compress(sample));
}

void addressSeeds()
{
    // Covers a missing scheme, outer spaces with mixed case, a port and doubled slashes, an IPv6
    // literal and a non-ASCII host.
    const QStringList typed{defaultServerUrl(), QStringLiteral("chat.example.org"),
                            QStringLiteral(" HTTPS://Chat.Example.ORG:8443/api// "), QStringLiteral("https://[::1]/x"),
                            QStringLiteral("https://пример.рф")};
    for (qsizetype i = 0; i < typed.size(); ++i)
        put("server_url", QStringLiteral("typed_%1").arg(i), typed[i].toUtf8());
}

void nameSeeds()
{
    // Covers a reserved Windows device name, parent steps, a drive prefix, separators of both
    // kinds, and trailing dots and spaces.
    const QStringList names{QStringLiteral("report.pdf"), QStringLiteral("Отчёт 2025.docx"), QStringLiteral("con.txt"),
                            QStringLiteral("..\\..\\x.exe"), QStringLiteral("C:\\Users\\x\\a b.lnk"),
                            QStringLiteral("a/b/c. . ."), QStringLiteral("\U0001F4F7 photo.jpg")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        put("path_names", QStringLiteral("name_%1").arg(i), names[i].toUtf8());
        // One leading byte, a line with an id, then the name as the rest. The byte i * 9 holds i
        // in its low three bits and again in the next three: i = 2 gives 18, binary 010010.
        put("safe_paths", QStringLiteral("name_%1").arg(i), char(i * 9) + text::newUuid().toUtf8() + '\n' + names[i].toUtf8());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> [<regressions folder>]\n", argv[0]);
        return 2;
    }
    fuzz::ensureApplication();
    corpusRoot = QString::fromLocal8Bit(argv[1]);
    // Must outlive every seed function below, as they reach it through work.
    QTemporaryDir dir;
    work = &dir;
    backupSeeds();
    settingsSeeds();
    payloadSeeds();
    serverSeeds();
    cipherSeeds();
    pinSeeds();
    textSeeds();
    addressSeeds();
    nameSeeds();
    if (argc == 3)
        writeCraftedInputs(QString::fromLocal8Bit(argv[2]));
    return 0;
}
