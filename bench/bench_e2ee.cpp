// SPDX-License-Identifier: GPL-3.0-or-later
// An online account with sessions to many peer devices: one message sealed for all of them, and
// a batch of ordinary incoming messages opened.
#include "workspace.h"

#include "core/json.h"
#include "core/text.h"
#include "crypto/e2ee.h"
#include "data/database.h"

#include <benchmark/benchmark.h>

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

// What the ingestion path is measured against: the decryption alone, one envelope at a time.
void decryptBatch(benchmark::State &state)
{
    Account &a = account();
    const int batch = bench::scale().name == std::string_view("tiny") ? 20 : 1000;
    std::vector<std::pair<Device *, SealedEnvelope>> incoming;
    for (auto _ : state) {
        state.PauseTiming();
        incoming.clear();
        // Sealed by each peer in one transaction of its own, so the setup costs no disk sync per message.
        for (size_t p = 0; p < a.peers.size(); ++p) {
            Device *from = a.peers[p].get();
            from->db->tx([&] {
                for (size_t i = p; i < size_t(batch); i += a.peers.size())
                    incoming.emplace_back(from, from->e2ee->encrypt(kAccount, kAccountDevice, kPlaintext));
            });
        }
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

} // namespace
