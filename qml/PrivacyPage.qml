// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Privacy and security: storage encryption, the PIN lock, the account's server security when
// online, and the receipt and typing options. The PIN switch moves only when a flow completes.
SettingsPage {
    id: page
    objectName: "privacyPage"
    title: Tr.t("privacy_security")

    PrivacyPageState { id: privacy }
    ServerSecurityState { id: server }

    SettingsSection {
        objectName: "privacySecurity"
        visible: privacy.hasRepo
        title: Tr.t("security")
        SettingsRow {
            objectName: "privacyRow_storage_encryption"
            title: Tr.t("storage_encryption")
            subtitle: privacy.storageEncrypted ? Tr.t("storage_encrypted") : Tr.t("storage_not_encrypted_desc")
            leading: Component {
                Icon {
                    name: privacy.storageEncrypted ? "verified_user" : "warning"
                    color: privacy.storageEncrypted ? Theme.primary : Theme.error
                }
            }
        }
        SettingsSwitch {
            objectName: "privacyRow_pin_lock"
            iconName: "lock"
            title: Tr.t("pin_lock")
            subtitle: Tr.t("pin_lock_desc")
            checked: privacy.pinEnabled
            onToggleRequested: on => privacy.togglePin(on)
        }
        SettingsRow {
            objectName: "privacyRow_auto_lock"
            visible: privacy.pinEnabled
            iconName: "schedule"
            title: Tr.t("auto_lock")
            value: privacy.autoLockText
            tappable: true
            onTapped: privacy.chooseAutoLock()
        }
        SettingsRow {
            objectName: "privacyRow_lock_now"
            visible: privacy.pinEnabled
            iconName: "lock_reset"
            title: Tr.t("lock_now")
            tappable: true
            onTapped: privacy.lockNow()
        }
    }

    SettingsSection {
        objectName: "privacyAccountSecurity"
        visible: server.isOnline
        title: Tr.t("account_security")
        footer: Tr.t("cloud_password_desc")
        SettingsRow {
            objectName: "privacyRow_last_seen_who"
            iconName: "schedule"
            title: Tr.t("last_seen_who")
            value: server.lastSeenText
            tappable: true
            onTapped: server.chooseLastSeen()
        }
        SettingsRow {
            objectName: "privacyRow_cloud_password"
            title: Tr.t("cloud_password")
            value: server.cloudPasswordSet ? Tr.t("on") : Tr.t("off")
            tappable: true
            onTapped: server.cloud()
            leading: Component {
                Icon {
                    name: "key"
                    color: server.cloudPasswordSet ? Theme.primary : Theme.onSurfaceVariant
                }
            }
        }
    }

    SettingsSection {
        objectName: "privacyOptions"
        visible: privacy.hasRepo
        title: Tr.t("privacy")
        footer: privacy.isOnline ? "" : Tr.t("privacy_online_only")
        SettingsSwitch {
            objectName: "privacyRow_read_receipts"
            iconName: "done_all"
            title: Tr.t("read_receipts")
            subtitle: Tr.t("read_receipts_desc")
            checked: privacy.readReceipts
            interactive: privacy.isOnline
            onToggleRequested: on => privacy.setReadReceipts(on)
        }
        SettingsSwitch {
            objectName: "privacyRow_typing_indicator"
            iconName: "keyboard"
            title: Tr.t("typing_indicator")
            checked: privacy.typingIndicator
            interactive: privacy.isOnline
            onToggleRequested: on => privacy.setTypingIndicator(on)
        }
    }
}
