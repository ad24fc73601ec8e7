// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace.h"

#include "core/time.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "data/chat_tails.h"
#include "data/search_index.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Raise whenever the generated data changes, so that cached files are made again.
constexpr int kGeneratorVersion = 1;
// A fixed seed makes the random draws repeat from run to run. Adding, dropping or moving a single
// draw shifts all the later ones, which counts as a change of the generated data.
constexpr uint64_t kSeed = 0x5eed'2026'0012ULL;
constexpr int kViewers = 5; // me and four more people who sit in every group

constexpr bench::Scale kFull{"full", 5000, 2000, 1'000'000, 200'000, 200, 50, 256LL << 20, 100'000, 200'000'000};
constexpr bench::Scale kTiny{"tiny", 60, 20, 2'000, 400, 12, 3, 2LL << 20, 500, 1'000'000};

// The scale in force for the whole process. workspacePath puts its name into the file name, so
// choose it before asking for a workspace.
const bench::Scale *current = &kFull;

const char *const kWords[] = {
    "the", "and", "meeting", "tomorrow", "project", "coffee", "please", "thanks", "review", "call",
    "later", "today", "photo", "ticket", "train", "lunch", "deadline", "draft", "budget", "release",
    "weekend", "office", "update", "link", "file", "check", "great", "sure", "maybe", "again",
    "morning", "evening", "dinner", "plan", "report", "client", "server", "issue", "fixed", "build",
    "test", "music", "movie", "book", "flight", "hotel", "price", "order", "shop", "garden",
    "привет", "спасибо", "завтра", "встреча", "отлично", "Ёлка", "Straße", "café", "naïve", "日本",
};
// Taken from the array, so text() follows when words are added. That alters the generated texts
// too, so the version has to go up.
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));
const char *const kEmoji[] = {"👍", "❤️", "😂", "🎉", "🔥"};
const char *const kMimes[] = {"image/jpeg", "image/png", "video/mp4", "audio/ogg", "application/pdf"};

// Padded with zeros to five digits, so 7 gives u00007 and ids sort as text in the order of their
// numbers up to 99999.
QString userId(int index)
{
    return QStringLiteral("u%1").arg(index, 5, 10, QLatin1Char('0'));
}

// Fills an empty database with one workspace: first the users, then chat by chat the members and
// messages, last what belongs to me alone, such as drafts and preferences. All random choices come
// from the one _rng, so the order of the calls is part of the result.
class Generator
{
public:
    explicit Generator(AppDatabase &db) : _db(db), _store(db, _clock) { }

    void run()
    {
        const bench::Scale &s = bench::scale();
        _db.tx([&] {
            for (int u = 0; u < s.users; ++u) {
                const QString id = userId(u);
                _store.upsertUser(UserProfile{.id = id, .username = id, .displayName = QStringLiteral("Person %1").arg(u)},
                                  u == 0);
            }
        });
        const std::vector<int> counts = messageCounts();
        // Runs on across all chats, because message ids must be unique in the whole workspace
        // while seq starts again at 1 in each chat.
        int64_t messageNo = 0;
        for (int c = 0; c < s.chats; ++c)
            _db.tx([&] { chat(c, counts[size_t(c)], messageNo); });
        _db.tx([&] { viewerState(); });
    }

private:
    // Gives 0 to n - 1. n must not be 0, since the remainder would then be undefined.
    uint64_t pick(uint64_t n) { return _rng() % n; }
    bool chance(int oneIn) { return pick(uint64_t(oneIn)) == 0; }

    // Chat 0 gets its fixed number of messages and the others share the rest by random weights
    // from 1 to 100. Shares are rounded down and the last chat takes what is left: 1000 messages
    // over three equal weights give 333, 333 and 334, so the sum is exact.
    std::vector<int> messageCounts()
    {
        const bench::Scale &s = bench::scale();
        std::vector<int> weights(size_t(s.chats), 0);
        int64_t total = 0;
        // Starts at 1: chat 0 keeps weight 0 and stays out of the total, as its messages are set
        // apart below.
        for (int c = 1; c < s.chats; ++c)
            total += weights[size_t(c)] = int(1 + pick(100));
        std::vector<int> counts(size_t(s.chats), 0);
        counts[0] = s.bigChatMessages;
        int left = s.messages - s.bigChatMessages;
        for (int c = 1; c < s.chats; ++c) {
            // Widened to 64 bits before multiplying, so that a larger scale can't overflow int.
            counts[size_t(c)] = int(int64_t(s.messages - s.bigChatMessages) * weights[size_t(c)] / total);
            left -= counts[size_t(c)];
        }
        counts.back() += left;
        return counts;
    }

    // The first entry becomes the chat's creator and owner, so the order matters. For a direct
    // chat the other person comes from those after the viewers: with 60 users chat 7 gets user 12,
    // and chat 57 wraps round to user 7. There must be more users than kViewers.
    QStringList members(int c)
    {
        const bench::Scale &s = bench::scale();
        // Chat 0 and every fifth chat are groups; the rest are direct chats with one other person.
        if (c != 0 && c % 5 != 0)
            return {bench::me, userId(kViewers + (c % (s.users - kViewers)))};
        // pick gives 0 to maxGroup - 3 here, so sizes run from 3 to maxGroup; with 12 that is 3 to
        // 12. A maxGroup below 3 would break the draw.
        const int size = c == 0 ? s.maxGroup : int(3 + pick(uint64_t(s.maxGroup - 2)));
        QStringList out;
        for (int v = 0; v < kViewers && out.size() < size; ++v)
            out << userId(v);
        // Draws again on a duplicate, so it ends only if there are at least as many users as the
        // group has places.
        while (out.size() < size) {
            const QString candidate = userId(int(kViewers + pick(uint64_t(s.users - kViewers))));
            if (!out.contains(candidate))
                out << candidate;
        }
        return out;
    }

    QString text()
    {
        // Three to fifteen words.
        const int words = int(3 + pick(13));
        QString out;
        for (int w = 0; w < words; ++w) {
            if (w)
                out += u' ';
            out += QString::fromUtf8(kWords[pick(kWordCount)]);
        }
        if (chance(2000))
            out += u' ' + bench::rareWord;
        if (chance(40))
            out += QStringLiteral(" https://example.org/p/%1").arg(pick(100000));
        return out;
    }

    void chat(int c, int count, int64_t &messageNo)
    {
        const QStringList people = members(c);
        const bool group = people.size() > 2 || c == 0;
        const int64_t start = 1'700'000'000'000LL + int64_t(pick(86'400'000ULL * 30));
        const int64_t step = 60'000 + int64_t(pick(3'600'000));
        // The time of the message with seq equal to count, by the same formula as in the loop
        // below, so the chat's last activity agrees with its newest message. An empty chat gets
        // its start time.
        const int64_t last = start + step * count;
        _store.upsertChat(bench::chatId(c), group ? ChatType::group : ChatType::direct,
                          group ? QStringLiteral("Group %1").arg(c) : QString(), people[0], timeutil::fromMs(start),
                          timeutil::fromMs(last), ChatOptions{.e2ee = c % 3 == 0, .lastSeq = count});
        for (int i = 0; i < people.size(); ++i) {
            // Most people have read nearly everything; me keeps a few unread in some chats.
            const int64_t read = std::max<int64_t>(0, count - int64_t(chance(3) ? pick(60) : 0));
            // The unread part is at most 59 messages, and the read position stops at 0 in chats
            // shorter than that.
            _store.addMember(bench::chatId(c), people[i],
                             MemberOptions{.role = i == 0 ? QStringLiteral("owner") : QStringLiteral("member"),
                                           .lastReadSeq = read, .lastDeliveredSeq = count});
        }
        for (int seq = 1; seq <= count; ++seq) {
            const QString id = QStringLiteral("m%1").arg(messageNo++, 7, 10, QLatin1Char('0'));
            // me writes a third of the messages outright and can also be drawn from the members,
            // which makes about two thirds in a direct chat.
            const QString sender = chance(3) ? bench::me : people[int(pick(uint64_t(people.size())))];
            // Drawn before the message is built, because text and pin depend on it. A deleted
            // message keeps its seq but has no text, and skips the attachments, reactions and
            // hiding below.
            const bool deleted = chance(500);
            _store.insertMessage(Message{
                .id = id,
                .chatId = bench::chatId(c),
                .seq = seq,
                .senderId = sender,
                .text = deleted ? std::nullopt : std::optional<QString>(text()),
                .createdAt = timeutil::fromMs(start + step * seq),
                .deleted = deleted,
                .pinned = !deleted && chance(3000),
                .encrypted = c % 3 == 0,
            });
            if (deleted)
                continue;
            if (chance(30)) {
                const int n = int(1 + pick(3));
                for (int a = 0; a < n; ++a) {
                    const QString mime = QString::fromLatin1(kMimes[pick(5)]);
                    _store.insertAttachment(
                        Attachment{.id = QStringLiteral("a%1-%2").arg(id).arg(a), .messageId = id,
                                   .name = QStringLiteral("file-%1.bin").arg(a), .mime = mime,
                                   .size = int64_t(1000 + pick(5'000'000)),
                                   .localPath = QStringLiteral("/files/%1-%2").arg(id).arg(a)},
                        a);
                }
            }
            if (chance(40)) {
                const int n = int(1 + pick(3));
                for (int r = 0; r < n; ++r)
                    _store.toggleReaction(id, people[int(pick(uint64_t(people.size())))],
                                          QString::fromUtf8(kEmoji[pick(5)]));
            }
            if (chance(2000))
                _store.hideMessages(bench::me, {id});
        }
    }

    // The remainders are chosen so that no chat matches two of these conditions: the matching
    // numbers end in 1, 7, 3 and 4. Every 400 chats hold 10 drafts, 1 pinned, 20 archived and 40
    // muted chats.
    void viewerState()
    {
        const bench::Scale &s = bench::scale();
        for (int c = 0; c < s.chats; ++c) {
            const QString id = bench::chatId(c);
            if (c % 40 == 1)
                _store.saveDraft(bench::me, id, QStringLiteral("unfinished thought %1").arg(c));
            PrefsChange change;
            if (c % 400 == 7)
                change.pinned = true;
            if (c % 20 == 3)
                change.archived = true;
            if (c % 10 == 4)
                change.muted = true;
            if (change.pinned || change.archived || change.muted)
                _store.setPrefs(bench::me, id, change);
        }
        _db.setMeta(QStringLiteral("bench_generator"), QString::number(kGeneratorVersion));
    }

    AppDatabase &_db;
    // Must stay declared before _store, which is constructed with it; members are initialized in
    // the order of declaration.
    ManualClock _clock;
    ChatStore _store;
    std::mt19937_64 _rng{kSeed};
};

// A workspace made before the search index or the chats' tails existed gets them here, once,
// before anything is timed.
void waitForIndexes(const QString &path)
{
    // The database has to stay open during the wait, as the indexes are built in the background
    // while this thread only polls.
    auto db = AppDatabase::open(path, bench::databaseKey());
    const auto built = [&db] { return search_index::complete(*db) && chat_tails::complete(*db); };
    if (built())
        return;
    std::fprintf(stderr, "building the indexes of the %s workspace (once) ...\n", bench::scale().name);
    QElapsedTimer timer;
    timer.start();
    while (!built())
        QThread::msleep(100);
    std::fprintf(stderr, "indexes built in %.1f s\n", double(timer.elapsed()) / 1000.0);
    // The background build goes on merging; what is timed must not run beside it.
    while (!search_index::mergeStep(*db, 1000)) { }
    std::fprintf(stderr, "and merged after %.1f s\n", double(timer.elapsed()) / 1000.0);
    db->close();
}

// The environment variable wins over the folder compiled in; set but empty counts as not set.
QString cacheDir()
{
    const QByteArray fromEnv = qgetenv("VARNEL_BENCH_CACHE");
    return fromEnv.isEmpty() ? QStringLiteral(VARNEL_BENCH_CACHE_DIR) : QString::fromLocal8Bit(fromEnv);
}

} // namespace

// An unknown name returns false and leaves the scale as it was.
bool bench::selectScale(const char *name)
{
    if (std::strcmp(name, "full") == 0)
        current = &kFull;
    else if (std::strcmp(name, "tiny") == 0)
        current = &kTiny;
    else
        return false;
    return true;
}

const bench::Scale &bench::scale()
{
    return *current;
}

QString bench::chatId(int index)
{
    return QStringLiteral("c%1").arg(index, 4, 10, QLatin1Char('0'));
}

// Generating and each later opening must use the same key. The file name doesn't show it, so a new
// key needs a new kGeneratorVersion as well, or cached files would be opened with the wrong one.
QString bench::databaseKey()
{
    return QStringLiteral("5e").repeated(32);
}

// Returns the cached file, making it first if there is none. Version and scale are in the name, so
// raising the version leads to a new file and leaves the old one lying there.
QString bench::workspacePath()
{
    const QString path = QStringLiteral("%1/workspace-v%2-%3.db")
                             .arg(cacheDir())
                             .arg(kGeneratorVersion)
                             .arg(QString::fromLatin1(scale().name));
    // An existing file has its indexes checked once per process; later calls return at once.
    static bool indexed = false;
    if (QFile::exists(path)) {
        if (!indexed)
            waitForIndexes(path);
        indexed = true;
        return path;
    }
    QDir().mkpath(cacheDir());
    // Made beside the final name and renamed, so an interrupted run leaves no half file behind.
    const QString partial = path + QStringLiteral(".partial");
    // The generator expects an empty database, so what an interrupted run left must go first.
    QFile::remove(partial);
    std::fprintf(stderr, "generating the %s workspace (once) ...\n", scale().name);
    QElapsedTimer timer;
    timer.start();
    {
        // The inner block closes and destroys the database before the file is renamed.
        auto db = AppDatabase::open(partial, databaseKey());
        Generator(*db).run();
        db->close();
    }
    if (!QFile::rename(partial, path))
        qFatal("cannot store the generated workspace at %s", qPrintable(path));
    std::fprintf(stderr, "generated in %.1f s\n", double(timer.elapsed()) / 1000.0);
    return path;
}

// The first call can take long, as it may generate the workspace or wait for its indexes. Keep it
// out of what is timed.
std::unique_ptr<AppDatabase> bench::openWorkspace()
{
    return AppDatabase::open(workspacePath(), databaseKey());
}

// Deletes what an earlier call with the same name left, so each caller starts with an empty
// folder, and two that run at once need different names.
QString bench::scratchDir(const QString &name)
{
    const QString path = cacheDir() + QStringLiteral("/scratch-") + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}
