// SPDX-License-Identifier: GPL-3.0-or-later
#include "emoji_catalog.h"

#include "emoji_split.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The category texts as written, one emoji after another; U+200D is spelled out where it joins.
const std::array<const char16_t *, EmojiCatalog::categories> categoryTexts = {
    // faces
    u"😀😃😄😁😆😅😂🤣🥲😊😇🙂🙃😉😌😍"
    u"🥰😘😗😙😚😋😛😝😜🤪🤨🧐🤓😎🥸🤩"
    u"🥳😏😒😞😔😟😕🙁😣😖😫😩🥺😢😭😤"
    u"😠😡🤬🤯😳🥵🥶😱😨😰😥😓🤗🤔🫡🤭"
    u"🫢🤫🤥😶😐😑😬🫠🙄😯😦😧😮😲🥱😴"
    u"🤤😪😵🤐🥴🤢🤮🤧😷🤒🤕🤑🤠😈👿👻"
    u"💀☠️👽🤖🎃😺😸😹😻😼😽🙀😿😾",
    // hands
    u"👋🤚🖐✋🖖👌🤌🤏✌️🤞🫰🤟🤘🤙👈👉"
    u"👆🖕👇☝️👍👎✊👊🤛🤜👏🙌🫶👐🤲🤝"
    u"🙏✍️💅🤳💪🦾🦵🦶👂🦻👃🧠🫀🫁🦷🦴"
    u"👀👁👅👄💋🩸",
    // hearts_and_symbols
    u"❤️🧡💛💚💙💜🖤🤍🤎💔❤️\u200D🔥❤️\u200D🩹❣️💕💞💓"
    u"💗💖💘💝💟☮️✝️☯️🕉☦️🛐⛎♈️♉️♊️♋️"
    u"♌️♍️♎️♏️♐️♑️♒️♓️🆗🆒🆕🆓💯🔥✨⭐️"
    u"🌟💫💥💢💦💨🕳💬👁\u200D🗨🗨🗯💭💤",
    // animals_and_nature
    u"🐶🐱🐭🐹🐰🦊🐻🐼🐻\u200D❄️🐨🐯🦁🐮🐷🐸🐵"
    u"🙈🙉🙊🐔🐧🐦🐤🦆🦅🦉🦇🐺🐗🐴🦄🐝"
    u"🪱🐛🦋🐌🐞🐜🪰🐢🐍🦎🦖🦕🐙🦑🦐🦞"
    u"🦀🐡🐠🐟🐬🐳🐋🦈🐊🐅🐆🦓🦍🦧🐘🦛"
    u"🦏🐪🐫🦒🦘🌵🎄🌲🌳🌴🌱🌿☘️🍀🎍🍃"
    u"🍂🍁🍄🌾💐🌷🌹🥀🌺🌸🌼🌻🌞🌝🌛🌜"
    u"🌚🌕🌙🌎⭐️⚡️☄️💥🔥🌈☀️⛅️☁️🌧⛈🌩"
    u"❄️☃️⛄️🌬💨💧💦☔️🌊",
    // food_and_drink
    u"🍏🍎🍐🍊🍋🍌🍉🍇🍓🫐🍈🍒🍑🥭🍍🥥"
    u"🥝🍅🍆🥑🥦🥬🥒🌶🫑🌽🥕🧄🧅🥔🍠🥐"
    u"🥯🍞🥖🥨🧀🥚🍳🧈🥞🧇🥓🥩🍗🍖🌭🍔"
    u"🍟🍕🫓🥪🥙🧆🌮🌯🫔🥗🥘🫕🍝🍜🍲🍛"
    u"🍣🍱🥟🍤🍙🍚🍘🍥🥠🥮🍢🍡🍧🍨🍦🥧"
    u"🧁🍰🎂🍮🍭🍬🍫🍿🍩🍪🌰🥜🍯🥛🍼☕️"
    u"🫖🍵🧃🥤🧋🍶🍺🍻🥂🍷🥃🍸🍹🧉🍾🧊",
    // activities_and_travel
    u"⚽️🏀🏈⚾️🥎🎾🏐🏉🥏🎱🪀🏓🏸🏒🏑🥍"
    u"🏏🪃🥅⛳️🪁🏹🎣🤿🥊🥋🎽🛹🛼🛷⛸🥌"
    u"🎿⛷🏂🪂🏋️🤸⛹️🤺🤾🏌️🏇🧘🏄🏊🤽🚣"
    u"🧗🚵🚴🏆🥇🥈🥉🏅🎖🏵🎗🎫🎟🎪🤹🎭"
    u"🩰🎨🎬🎤🎧🎼🎹🥁🪘🎷🎺🪗🎸🪕🎻🎲"
    u"♟🎯🎳🎮🎰🧩🚗🚕🚙🚌🏎🚓🚑🚒🚐🛻"
    u"🚚🚛🚜🏍🛵🚲🛴✈️🚀🛸🚁⛵️🚤🛳⛴🚢"
    u"🏠🏡🏢🏰🗼🗽⛲️🎡🎢🌋🗻🏕🏖🏝",
    // objects
    u"⌚️📱💻⌨️🖥🖨🖱🕹💽💾💿📀📷📸📹🎥"
    u"📞☎️📺📻🎙⏰⏳📡🔋🔌💡🔦🕯🧯🛢💸"
    u"💵💴💶💷🪙💰💳💎⚖️🧰🔧🔨⚒🛠⛏🔩"
    u"⚙️🧱⛓🧲🔫💣🧨🪓🔪🗡⚔️🛡🚬⚰️🏺🔮"
    u"📿🧿💈⚗️🔭🔬🕳🩹🩺💊💉🩸🧬🦠🧫🧪"
    u"🌡🧹🧺🧻🚽🚰🚿🛁🧼🪥🪒🧽🧴🛎🔑🗝"
    u"🚪🪑🛋🛏🧸🪆🖼🪞🪟🛍🛒🎁🎈🎏🎀🪄"
    u"🎊🎉🎎🏮🎐🧧✉️📩📨📧💌📥📤📦🏷📪"
    u"📬📭📮📯📜📃📄📑🧾📊📈📉🗒🗓📆📅"
    u"🗑📇🗃🗳🗄📋📁📂🗂🗞📰📓📔📒📕📗"
    u"📘📙📚📖🔖🧷🔗📎🖇📐📏🧮📌📍✂️🖊"
    u"🖋✒️🖌🖍📝✏️🔍🔎🔏🔐🔒🔓",};

// The split runs on the first call and its result lives until the program ends, so the returned
// reference stays valid and later calls only look it up.
const QList<QStringList> &splitCategories()
{
    static const QList<QStringList> split = [] {
        QList<QStringList> lists;
        // The order of categoryTexts becomes the category index that items() takes.
        for (const char16_t *text : categoryTexts)
            lists.append(splitEmoji(QStringView(text)));
        return lists;
    }();
    return split;
}

} // namespace

QStringList EmojiCatalog::icons() const
{
    // One icon for each category, in the order of categoryTexts; moving an entry in one list means
    // moving it in the other.
    return {QStringLiteral("mood"),      QStringLiteral("back_hand"),     QStringLiteral("favorite_border"),
            QStringLiteral("pets"),      QStringLiteral("local_pizza"),   QStringLiteral("sports_soccer"),
            QStringLiteral("lightbulb")};
}

QStringList EmojiCatalog::items(int category)
{
    // Tested first because QList::at() must not be given an index outside the list.
    if (category < 0 || category >= categories)
        return {};
    return splitCategories().at(category);
}

int EmojiCatalog::columns(double panelWidth)
{
    const double inner = panelWidth - 2 * gridMargin;
    // Rounding up is what keeps cells from growing past widestCell: a panel of 300 leaves 288
    // inside the margins, 288 / 44 is about 6.5, so 7 columns of about 41 each. A panel of 12 or
    // less leaves nothing inside, and max still gives one column.
    return std::max(1, int(std::ceil(inner / widestCell)));
}
