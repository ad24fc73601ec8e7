// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The bar under the message list: the mention suggestions, the reply or edit strip, the emoji
// button, the field and the send button, and the emoji panel. The field owns its text; the
// state hears every change and answers with explicit edits.
Rectangle {
    id: bar
    objectName: "composer"

    required property ChatViewState chat
    readonly property alias composerState: composer
    readonly property alias recordState: recorder
    readonly property alias field: field
    signal jumpToNewest()

    // The back-navigation guard's part: the panel first, then a reply or edit.
    function cancelOne() { return composer.cancelOne() }
    function startReply(messageId: string) { composer.startReply(messageId) }
    function startEdit(messageId: string) { composer.startEdit(messageId) }

    color: Theme.surface
    implicitHeight: column.implicitHeight

    ComposerState {
        id: composer
        chat: bar.chat
        onJumpToNewest: bar.jumpToNewest()
        onFocusRequested: focused => {
            if (focused)
                field.forceActiveFocus()
            else
                bar.forceActiveFocus()
        }
        onEditRequested: (start, end, replacement, cursorAfter) => field.apply(start, end, replacement, cursorAfter)
    }

    RecordButtonState {
        id: recorder
        composer: composer
        onRoundRequested: {
            const page = roundPage.createObject(bar)
            page.open()
        }
    }
    // Made over the chat for each round note; it goes with the composer when the chat closes.
    Component {
        id: roundPage
        RoundRecorderPage {
            // Through the bar: inside the page, "composer" is the page's own property.
            composer: bar.composerState
            onClosed: destroy()
        }
    }

    FontMetrics {
        id: lineMetrics
        font: field.font
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Theme.divider
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        MentionList {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            visible: rows.length > 0
            rows: composer.mentionCandidates
            onPicked: userId => composer.insertMention(userId)
        }

        // The message answered or edited.
        RowLayout {
            objectName: "composerStrip"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.topMargin: 6
            visible: composer.editing || composer.replying
            spacing: 10
            Icon {
                objectName: "stripIcon"
                name: composer.editing ? "edit" : "reply"
                color: Theme.accent
            }
            Rectangle {
                Layout.preferredWidth: 2
                Layout.fillHeight: true
                color: Theme.accent
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "stripTitle"
                    Layout.fillWidth: true
                    text: composer.stripTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.accent
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: 600
                }
                Text {
                    objectName: "stripPreview"
                    Layout.fillWidth: true
                    text: composer.stripPreview
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14 * Theme.textScale
                }
            }
            ToolButton {
                objectName: "stripClose"
                focusPolicy: Qt.NoFocus
                icon.source: "image://icon/close/" + Theme.onSurfaceVariant
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("cancel")
                onClicked: composer.cancelMode()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 4
            spacing: 2

            RecordingBar {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                visible: recorder.recording
                recordState: recorder
            }

            ToolButton {
                objectName: "emojiButton"
                visible: !recorder.recording
                Layout.alignment: Qt.AlignBottom
                focusPolicy: Qt.NoFocus
                icon.source: "image://icon/" + (composer.emojiOpen ? "keyboard" : "mood") + "/" + Theme.onSurfaceVariant
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("emoji")
                onClicked: composer.toggleEmoji()
            }

            ScrollView {
                id: scroller
                objectName: "composerScroll"
                visible: !recorder.recording
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                // One to six lines, then the field scrolls inside.
                readonly property real maxHeight: 6 * lineMetrics.lineSpacing + field.topPadding + field.bottomPadding
                Layout.preferredHeight: Math.min(field.implicitHeight, maxHeight)
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                TextArea {
                    id: field
                    objectName: "composerField"
                    property bool applying: false

                    placeholderText: Tr.t("message_hint")
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 15 * Theme.textScale
                    focus: true
                    background: Rectangle {
                        radius: Theme.fieldRadius
                        color: Theme.fieldFill
                    }

                    // An edit of the state, reported back once as a whole.
                    function apply(start, end, replacement, cursorAfter) {
                        applying = true
                        if (end > start)
                            remove(start, end)
                        if (replacement.length > 0)
                            insert(start, replacement)
                        cursorPosition = cursorAfter
                        applying = false
                        report()
                    }
                    function report() {
                        if (!applying)
                            composer.inputChanged(text, cursorPosition, selectionStart, selectionEnd)
                    }

                    onTextChanged: report()
                    onCursorPositionChanged: report()
                    onSelectionStartChanged: report()
                    onSelectionEndChanged: report()
                    onActiveFocusChanged: if (activeFocus) composer.fieldFocused()
                    Component.onCompleted: {
                        if (text !== composer.text) {
                            applying = true
                            text = composer.text
                            cursorPosition = length
                            applying = false
                        }
                        forceActiveFocus()
                    }

                    // Shortcuts of the window must not steal what the composer takes.
                    Keys.onShortcutOverride: event => {
                        if (composer.takesKey(event.key, event.modifiers))
                            event.accepted = true
                    }
                    // Before the field: its own paste and line break do not run for taken keys.
                    Keys.onPressed: event => {
                        if (composer.onKey(event.key, event.modifiers, event.isAutoRepeat))
                            event.accepted = true
                    }
                }
            }

            ToolButton {
                objectName: "attachButton"
                Layout.alignment: Qt.AlignBottom
                visible: !composer.editing && !recorder.recording
                focusPolicy: Qt.NoFocus
                icon.source: "image://icon/attach_file/" + Theme.onSurfaceVariant
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("attach")
                onClicked: composer.attach()
            }

            // The send button, or in its place while the field is blank the record button.
            Item {
                Layout.alignment: Qt.AlignBottom
                implicitWidth: Math.max(sendButton.implicitWidth, recordButton.implicitWidth)
                implicitHeight: Math.max(sendButton.implicitHeight, recordButton.implicitHeight)
                readonly property bool sendShown: (composer.hasText || composer.editing) && !recorder.recording

                ToolButton {
                    id: sendButton
                    objectName: "sendButton"
                    anchors.centerIn: parent
                    focusPolicy: Qt.NoFocus
                    visible: scale > 0
                    scale: parent.sendShown ? 1 : 0
                    Behavior on scale { NumberAnimation { duration: 150 } }
                    icon.source: "image://icon/" + (composer.editing ? "check" : "send") + "/" + Theme.primary
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("send")
                    onClicked: composer.sendClicked()
                }
                ComposerRecordButton {
                    id: recordButton
                    anchors.centerIn: parent
                    recordState: recorder
                    // Shrinking away, it must not take the send button's clicks.
                    enabled: !parent.sendShown
                    visible: scale > 0
                    scale: parent.sendShown ? 0 : 1
                    Behavior on scale { NumberAnimation { duration: 150 } }
                }
            }
        }

        EmojiPanel {
            Layout.fillWidth: true
            Layout.preferredHeight: 290
            visible: composer.emojiOpen
            onSelected: emoji => composer.insertEmoji(emoji)
        }
    }
}
