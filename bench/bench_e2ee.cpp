// SPDX-License-Identifier: GPL-3.0-or-later
// An online account with sessions to many peer devices: one message sealed for all of them, and
// a batch of ordinary incoming messages opened.
#include "workspace.h"

#include "core/json.h"
#include "core/text.h"
#include "core/time.h"
#include "crypto/e2ee.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/event_stream.h"
#include "repo/online/e2e_payload.h"
#include "repo/online/message_ingest.h"
#include "repo/online/remote_objects.h"

#include <benchmark/benchmark.h>

#include <QSet>

#include <vector>

namespace {

const QString kAccount = QStringLiteral("u00000");
constexpr int32_t kAccountDevice = 1;
constexpr int kDevicesPerPeer = 5;

struct Device
{
    Device(const QString &dir, QString user, int32_t number) : user(std::move(user)), number(number)
    {
        db = AppDatabase::open(QStringLiteral("%1/%2-%3.db").arg(dir, this->user).arg(number), bench::databaseKey());
        e2ee = std::make_unique<E2ee>(*db);
        e2ee->ensureIdentity();
    }
    Json bundle()
    {
        const Json payload = e2ee->uploadPayload(true);
        Json b = Json::object();
        b["device_number"] = number;
        for (const char *field : {"registration_id", "identity_key", "signed_prekey_id", "signed_prekey",
                                  "signed_prekey_signature"})
            b[field] = payload[field];
        b["one_time_prekey"] = payload["one_time_prekeys"].at(0);
        return b;
    }

    QString user;
    int32_t number;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<E2ee> e2ee;
};

// The account and its peers, with sessions both ways, so that what follows are ordinary messages.
struct Account
{
    Account()
    {
        const QString dir = bench::scratchDir(QStringLiteral("e2ee"));
        self = std::make_unique<Device>(dir, kAccount, kAccountDevice);
        for (int d = 0; d < bench::scale().devices; ++d) {
            auto peer = std::make_unique<Device>(dir, QStringLiteral("p%1").arg(d / kDevicesPerPeer),
                                                 int32_t(1 + d % kDevicesPerPeer));
            self->e2ee->processBundle(peer->user, peer->bundle());
            const SealedEnvelope hello = self->e2ee->encrypt(peer->user, peer->number, "hello");
            peer->e2ee->decrypt(kAccount, kAccountDevice, hello.type, hello.ciphertext);
            const SealedEnvelope reply = peer->e2ee->encrypt(kAccount, kAccountDevice, "hi");
            self->e2ee->decrypt(peer->user, peer->number, reply.type, reply.ciphertext);
            peers.push_back(std::move(peer));
        }
    }

    std::unique_ptr<Device> self;
    std::vector<std::unique_ptr<Device>> peers;
};

Account &account()
{
    static Account made;
    return made;
}

const QByteArray kPlaintext = QByteArrayLiteral(
    R"({"id":"m-bench","kind":"text","text":"see you at the station at nine, the train leaves at 9:20","reply_to":null})");

void sealForAll(Account &a)
{
    {
        Json envelopes = Json::array();
        for (const auto &peer : a.peers) {
            const SealedEnvelope sealed = a.self->e2ee->encrypt(peer->user, peer->number, kPlaintext);
            envelopes.push_back(Json{{"user_id", peer->user.toStdString()},
                                     {"device_number", peer->number},
                                     {"type", sealed.type},
                                     {"body", text::toBase64(sealed.ciphertext).toStdString()}});
        }
        benchmark::DoNotOptimize(Json{{"chat_id", "c0001"}, {"envelopes", std::move(envelopes)}}.dump());
    }
}

// Every session update in one transaction, as a send does: one write to disk, not one per device.
void encryptForAll(benchmark::State &state)
{
    Account &a = account();
    for (auto _ : state)
        a.self->db->tx([&] { sealForAll(a); });
    state.counters["devices"] = double(a.peers.size());
}
BENCHMARK(encryptForAll)->Name("e2ee/encryptFor50")->Unit(benchmark::kMillisecond);

// The same calls each committing on their own.
void encryptForAllUnbatched(benchmark::State &state)
{
    Account &a = account();
    for (auto _ : state)
        sealForAll(a);
}
BENCHMARK(encryptForAllUnbatched)->Name("e2ee/encryptFor50/autocommit")->Unit(benchmark::kMillisecond);

void openAll(Account &a, const std::vector<std::pair<Device *, SealedEnvelope>> &incoming)
{
    for (const auto &[from, sealed] : incoming)
        benchmark::DoNotOptimize(a.self->e2ee->decrypt(from->user, from->number, sealed.type, sealed.ciphertext));
}

int incomingBatch()
{
    return bench::scale().name == std::string_view("tiny") ? 20 : 1000;
}

// The next batch of ordinary envelopes from the peers, in the order they were sent (message i
// from peer i mod peers). Each peer seals its share in one transaction of its own, so the setup
// costs no disk sync per message.
std::vector<std::pair<Device *, SealedEnvelope>> sealIncoming(Account &a, const QByteArray &plaintext)
{
    const size_t batch = size_t(incomingBatch());
    std::vector<std::pair<Device *, SealedEnvelope>> incoming(batch);
    for (size_t p = 0; p < a.peers.size(); ++p) {
        Device *from = a.peers[p].get();
        from->db->tx([&] {
            for (size_t i = p; i < batch; i += a.peers.size())
                incoming[i] = {from, from->e2ee->encrypt(kAccount, kAccountDevice, plaintext)};
        });
    }
    return incoming;
}

// What the ingestion path is measured against: the decryption alone, one envelope at a time.
void decryptBatch(benchmark::State &state)
{
    Account &a = account();
    const int batch = incomingBatch();
    std::vector<std::pair<Device *, SealedEnvelope>> incoming;
    for (auto _ : state) {
        state.PauseTiming();
        incoming = sealIncoming(a, kPlaintext);
        state.ResumeTiming();
        if (state.range(0))
            a.self->db->tx([&] { openAll(a, incoming); });
        else
            openAll(a, incoming);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// Each decryption committing alone, and the whole batch in one transaction.
BENCHMARK(decryptBatch)->Name("e2ee/decrypt1000")->Arg(0)->Arg(1)->ArgName("oneTransaction")
    ->Unit(benchmark::kMillisecond);

// The same batch through the page ingestion of the online repository: the server's message
// objects read, opened, stored with the chat moved on, page by page (each its own transaction),
// each page announced on an event stream.
void ingestPages(benchmark::State &state, size_t pageSize)
{
    Account &a = account();
    AppDatabase &db = *a.self->db;
    ChatStore store(db);
    const QString chat = QStringLiteral("c-ingest");
    store.upsertChat(chat, ChatType::direct, QString(), kAccount, timeutil::fromMs(1), timeutil::fromMs(1),
                     ChatOptions{.e2ee = true});
    store.addMember(chat, kAccount);
    MessageIngest ingest(db, store, *a.self->e2ee, kAccount, kAccountDevice);
    EventStream events;
    int announced = 0;
    QObject::connect(&events, &EventStream::event, [&announced](const RepoEvent &) { ++announced; });
    const QByteArray payload = writeE2ePayload(E2ePayload{.text = QStringLiteral("see you at the station at nine")});
    int64_t seq = store.maxSeq(chat);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Json> objects;
        for (const auto &[from, sealed] : sealIncoming(a, payload)) {
            ++seq;
            objects.push_back(Json{{"id", QStringLiteral("mi%1").arg(seq).toStdString()},
                                   {"chat_id", chat.toStdString()},
                                   {"seq", seq},
                                   {"sender_id", from->user.toStdString()},
                                   {"sender_device_number", from->number},
                                   {"encrypted", true},
                                   {"kind", "text"},
                                   {"created_at", timeutil::toIsoUtc(timeutil::fromMs(1'700'000'000'000LL + seq)).toStdString()},
                                   {"envelope", {{"type", sealed.type},
                                                 {"ciphertext", text::toBase64(sealed.ciphertext).toStdString()}}}});
        }
        state.ResumeTiming();
        for (size_t first = 0; first < objects.size(); first += pageSize) {
            // As the repository does: the page's chat is looked up once.
            QList<RemoteMessage> page;
            QSet<QString> present;
            for (size_t i = first; i < std::min(objects.size(), first + pageSize); ++i) {
                page << readRemoteMessage(objects[i]);
                if (!present.contains(page.back().chatId) && store.isMember(page.back().chatId, kAccount))
                    present.insert(page.back().chatId);
            }
            benchmark::DoNotOptimize(ingest.page(page));
            events.emitEvent(MessagesChanged{chat});
        }
    }
    state.SetItemsProcessed(state.iterations() * incomingBatch());
    state.counters["pages_announced"] = announced;
}
// In pages of 50, as they are fetched.
void ingestBatch(benchmark::State &state)
{
    ingestPages(state, 50);
}
BENCHMARK(ingestBatch)->Name("e2ee/ingest1000")->Unit(benchmark::kMillisecond);

// The same batch as one page: what storing costs beside decryption, without a commit per page.
void ingestBatchAtOnce(benchmark::State &state)
{
    ingestPages(state, size_t(incomingBatch()));
}
BENCHMARK(ingestBatchAtOnce)->Name("e2ee/ingest1000/onePage")->Unit(benchmark::kMillisecond);

} // namespace
