// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// How messages are announced: the global mute, the system notifications, the sounds with the
// tone, and the in-app notices. The dependent rows keep showing their values while disabled.
SettingsPage {
    id: page
    objectName: "notificationsPage"
    title: Tr.t("notifications_sounds")

    NotificationsPageState { id: notifications }

    SettingsSection {
        SettingsSwitch {
            objectName: "notifyMuteAll"
            title: Tr.t("mute_all")
            subtitle: Tr.t("mute_all_desc")
            checked: notifications.muted
            onToggleRequested: on => notifications.setMuted(on)
        }
    }
    SettingsSection {
        title: Tr.t("system_notifications")
        footer: Tr.t("system_notifications_desc")
        SettingsSwitch {
            objectName: "notifySystem"
            title: Tr.t("system_notifications_on")
            checked: notifications.systemNotifications
            onToggleRequested: on => notifications.setSystemNotifications(on)
        }
        SettingsSwitch {
            objectName: "notifyHideText"
            title: Tr.t("hide_notification_text")
            subtitle: Tr.t("hide_notification_text_desc")
            checked: notifications.hideText
            interactive: notifications.systemNotifications
            onToggleRequested: on => notifications.setHideText(on)
        }
    }
    SettingsSection {
        title: Tr.t("in_app")
        footer: Tr.t("sounds_footer")
        SettingsSwitch {
            objectName: "notifySounds"
            title: Tr.t("in_app_sounds")
            subtitle: Tr.t("in_app_sounds_desc")
            checked: notifications.sounds
            onToggleRequested: on => notifications.setSounds(on)
        }
        SettingsRow {
            objectName: "notifyTone"
            title: Tr.t("notify_sound")
            value: Tr.t("tone_" + notifications.notifySound)
            tappable: notifications.sounds
            onTapped: toneDialog.createObject(page, { current: notifications.notifySound }).open()
        }
        SettingsSwitch {
            objectName: "notifySendSound"
            title: Tr.t("send_sound")
            checked: notifications.sendSound
            interactive: notifications.sounds
            onToggleRequested: on => notifications.setSendSound(on)
        }
        SettingsSwitch {
            objectName: "notifyInApp"
            title: Tr.t("in_app_notifications")
            subtitle: Tr.t("in_app_notifications_desc")
            checked: notifications.inAppNotifications
            onToggleRequested: on => notifications.setInAppNotifications(on)
        }
    }

    // The tone dialog: each selection previews; "save" answers the selection, "cancel" and
    // dismissal nothing; the page then puts the player back on the stored tone.
    Component {
        id: toneDialog
        Dialog {
            id: dialog
            objectName: "toneDialog"
            property string current
            property string selected: current
            property var answer: undefined
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(400, parent.width - 48)
            modal: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            header: Label {
                text: Tr.t("notify_sound")
                textFormat: Text.PlainText
                padding: 24
                bottomPadding: 0
                font.pixelSize: 20 * Theme.textScale
                font.weight: Font.DemiBold
            }
            contentItem: ColumnLayout {
                spacing: 0
                Repeater {
                    model: notifications.tones
                    delegate: RadioDelegate {
                        required property string modelData
                        objectName: "tone_" + modelData
                        Layout.fillWidth: true
                        text: Tr.t("tone_" + modelData)
                        checked: dialog.selected === modelData
                        checkable: false
                        onClicked: {
                            dialog.selected = modelData
                            notifications.previewTone(modelData)
                        }
                    }
                }
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "toneCancel"
                    flat: true
                    text: Tr.t("cancel")
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "toneSave"
                    flat: true
                    text: Tr.t("save")
                    onClicked: { dialog.answer = dialog.selected; dialog.close() }
                }
            }
            onClosed: {
                notifications.finishTone(answer)
                destroy()
            }
        }
    }
}
