// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_effect_player.h"

#include "core/errors.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds loadLimit{10'000};
// The status is polled: QSoundEffect reports it from its own thread through queued signals, and
// awaiting such a signal with a time-out lets a late emission reach an awaiter already gone.
constexpr std::chrono::milliseconds pollStep{20};

class SoundEffectPlayer : public SoundPlayer
{
public:
    explicit SoundEffectPlayer(const QString &id) { _effect->setObjectName(id); }

    QCoro::Task<void> load(QString resourcePath, double volume) override
    {
        const QPointer<QSoundEffect> effect = _effect.get();
        effect->setVolume(volume);
        effect->setSource(QUrl(u"qrc"_s + resourcePath));
        // Some audio back ends never leave Loading without a device: give up after a while.
        const QDeadlineTimer deadline(loadLimit);
        while (effect && effect->status() != QSoundEffect::Ready) {
            if (effect->status() == QSoundEffect::Error)
                throw FileError(u"cannot load "_s + resourcePath);
            if (deadline.hasExpired())
                throw FileError(u"no answer while loading "_s + resourcePath);
            co_await QCoro::sleepFor(pollStep);
        }
        if (!effect)
            throw StateError(u"player closed"_s);
    }

    void replay() override
    {
        _effect->stop();
        _effect->play();
    }

private:
    std::unique_ptr<QSoundEffect> _effect = std::make_unique<QSoundEffect>();
};

} // namespace

std::unique_ptr<SoundPlayer> SoundEffectPlayerFactory::create(const QString &id)
{
    return std::make_unique<SoundEffectPlayer>(id);
}
