// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat_info/safety_state.h"

#include "core/detach.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "ui/chat_info/safety_number_text.h"

#include <QFontDatabase>

#include <algorithm>

using namespace Qt::StringLiterals;

// Loads the safety numbers of one peer's devices and offers them as sorted, grouped and labelled
// entries. A change of input leads through start(), which clears the entries and calls load();
// setVerified() writes the mark and calls load() without clearing, so the old list stays visible
// until the new one arrives.
SafetyState::SafetyState(QObject *parent) : QObject(parent) { }

QObject *SafetyState::repository() const
{
    return _repo.data();
}

void SafetyState::setRepository(QObject *repository)
{
    _inputs.set(_repo, qobject_cast<OnlineRepository *>(repository), [this] { Q_EMIT repositoryChanged(); });
}

void SafetyState::setPeerId(const QString &peerId)
{
    _inputs.set(_peerId, peerId, [this] { Q_EMIT peerIdChanged(); });
}

QString SafetyState::monospaceFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void SafetyState::start()
{
    // Emptied and announced before loading, so that loaded() turns false and the numbers of a
    // former peer are not shown for the next one.
    _entries.reset();
    Q_EMIT entriesChanged();
    detach(load());
}

QCoro::Task<void> SafetyState::load()
{
    QPointer<SafetyState> self(this);
    QPointer<OnlineRepository> repo = _repo;
    const QString peerId = _peerId;
    if (!repo || peerId.isEmpty())
        co_return;
    QList<OnlineRepository::SafetyNumber> numbers;
    try {
        QCoro::Task<QList<OnlineRepository::SafetyNumber>> reading = repo->safetyNumbers(peerId);
        numbers = co_await std::move(reading);
    } catch (...) {
        // The dialog stays on its progress indicator; it can still be closed.
        co_return;
    }
    // Numbers read for an earlier peer or repository are dropped, since showing them under the
    // current peer would invite comparing the wrong ones.
    if (!self || !repo || self->_repo != repo || self->_peerId != peerId)
        co_return;
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](const auto &a, const auto &b) { return a.deviceNumber < b.deviceNumber; });
    QVariantList entries;
    for (const OnlineRepository::SafetyNumber &number : std::as_const(numbers)) {
        entries.append(QVariantMap{
            {u"deviceNumber"_s, number.deviceNumber},
            {u"label"_s, ::tr(u"device_n"_s, {{u"n"_s, QString::number(number.deviceNumber)}})},
            {u"number"_s, groupSafetyNumber(number.number)},
            {u"verified"_s, number.verified},
        });
    }
    // Both values are set before the one signal that announces them, so readers see the list and
    // the change flag together.
    self->_entries = std::move(entries);
    self->_identityChanged = repo->identityChanged(peerId);
    Q_EMIT self->entriesChanged();
}

void SafetyState::setVerified(int deviceNumber, bool verified)
{
    if (!_repo || _peerId.isEmpty())
        return;
    _repo->setVerified(_peerId, deviceNumber, verified);
    detach(load());
}
