// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/note_kinds.h"

#include "notes/note_names.h"

using namespace Qt::StringLiterals;

QString NoteKinds::kindOf(const QString &name)
{
    // A name both readers take is a voice note.
    if (notes::voiceInfo(name))
        return u"voice"_s;
    if (notes::roundInfo(name))
        return u"round"_s;
    return {};
}
