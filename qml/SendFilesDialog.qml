// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The send dialog of dropped and pasted files: each file with its size against the upload limit,
// then a caption. Send answers with the caption as typed; any other way out with nothing. A file
// over the limit allows no sending.
RequestDialog {
    id: dialog
    objectName: "sendFilesDialog"
    leftPadding: 24
    rightPadding: 24
    topPadding: 16
    width: Math.min(420 + leftPadding + rightPadding, (Overlay.overlay ? Overlay.overlay.width : 468) - 48)
    title: files.count === 1
           ? Tr.t("send_file_to", { name: request.chatTitle || "" })
           : Tr.t("send_files_to", { n: files.count, name: request.chatTitle || "" })
    onOpened: caption.forceActiveFocus()

    function send() {
        if (files.anyTooLarge)
            return
        answer = caption.text
        close()
    }

    SendFilesModel {
        id: files
        files: dialog.request.files || []
        limitBytes: dialog.request.limitBytes || 0
    }

    contentItem: ColumnLayout {
        spacing: 0

        ListView {
            id: list
            objectName: "sendFilesList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: files
            ScrollBar.vertical: ScrollBar { }
            delegate: RowLayout {
                id: row
                required property string name
                required property string sizeText
                required property bool tooLarge
                required property string kind
                required property string path
                width: ListView.view.width
                height: 64
                spacing: 16

                Item {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    RoundImage {
                        id: thumbnail
                        anchors.fill: parent
                        visible: row.kind === "image" && status !== RoundImage.Error
                        cornerRadius: 6
                        path: row.kind === "image" ? row.path : ""
                    }
                    Icon {
                        objectName: "sendFilesBrokenImage"
                        anchors.centerIn: parent
                        visible: row.kind === "image" && thumbnail.status === RoundImage.Error
                        name: "image"
                        size: 32
                        color: Theme.onSurfaceVariant
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: row.kind !== "image"
                        radius: width / 2
                        color: Theme.primary
                        Icon {
                            anchors.centerIn: parent
                            name: row.kind === "video" ? "movie" : row.kind === "audio" ? "music_note" : "file"
                            color: "white"
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 16 * Theme.textScale
                    }
                    Label {
                        objectName: "sendFilesSize"
                        Layout.fillWidth: true
                        text: row.sizeText
                        color: row.tooLarge ? Theme.error : Theme.onSurfaceVariant
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
            }
        }

        Label {
            objectName: "sendFilesTooLarge"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: files.anyTooLarge
            wrapMode: Text.Wrap
            color: Theme.error
            text: Tr.t("error_file_too_large_n", { n: files.limitText })
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.topMargin: 8
            // One to four lines; longer captions scroll.
            Layout.preferredHeight: Math.min(caption.implicitHeight,
                                             caption.topPadding + caption.bottomPadding + 4 * lines.lineSpacing)
            FontMetrics { id: lines; font: caption.font }
            TextArea {
                id: caption
                objectName: "sendFilesCaption"
                placeholderText: Tr.t("caption")
                wrapMode: TextEdit.Wrap
                font.pixelSize: 16 * Theme.textScale
                leftPadding: Theme.fieldPaddingHorizontal
                rightPadding: Theme.fieldPaddingHorizontal
                topPadding: Theme.fieldPaddingVertical
                bottomPadding: Theme.fieldPaddingVertical
                color: Theme.onSurface
                placeholderTextColor: Theme.onSurfaceVariant
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                // The theme's filled field, as the prompt dialog has it.
                background: Rectangle {
                    radius: Theme.fieldRadius
                    color: Theme.fieldFill
                    border.width: caption.activeFocus ? 2 : 1
                    border.color: caption.activeFocus ? Theme.primary
                                                      : Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g,
                                                                Theme.onSurfaceVariant.b, 0.3)
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "sendFilesCancel"
            flat: true
            text: Tr.t("cancel")
            onClicked: dialog.close()
        }
        Button {
            objectName: "sendFilesSend"
            highlighted: true
            enabled: !files.anyTooLarge
            text: Tr.t("send")
            onClicked: dialog.send()
        }
    }
}
