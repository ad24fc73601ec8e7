// SPDX-License-Identifier: GPL-3.0-or-later
// The sample profiles, chats and messages that make an empty workspace worth a first look.
#include "repo/local_repository.h"
#include "repo/local_workspace.h"

QList<UserProfile> LocalWorkspace::seedDemo()
{
    if (!profiles().isEmpty())
        return profiles();
    // Each step commits by itself (every one opens its own transaction); a failure keeps
    // the steps before it.
    const UserProfile alice = createProfile(QStringLiteral("Алиса"), QStringLiteral("alice"));
    const UserProfile boris = createProfile(QStringLiteral("Борис"), QStringLiteral("boris"));
    const UserProfile vika = createProfile(QStringLiteral("Вика"), QStringLiteral("vika"));
    LocalDemoRepository asAlice(*this, alice.id);
    LocalDemoRepository asBoris(*this, boris.id);
    LocalDemoRepository asVika(*this, vika.id);

    const Chat direct = asAlice.openDirectSync(boris.id);
    asAlice.sendTextSync(direct.id, QStringLiteral("Привет, Борис! Это локальный демо-режим — сообщения хранятся "
                                                   "только на этом устройстве."));
    asBoris.sendTextSync(direct.id, QStringLiteral("Привет! Переключись на мой профиль, чтобы ответить от моего "
                                                   "имени \U0001F642"));
    const Chat group = asAlice.createGroupSync(QStringLiteral("Демо-группа"), {boris.id, vika.id});
    asAlice.sendTextSync(group.id, QStringLiteral("Добро пожаловать в тестовую группу!"));
    asVika.sendTextSync(group.id, QStringLiteral("Всем привет \U0001F44B"));
    return profiles();
}
