#include "core/database_worker.h"
#include "core/secure_random.h"
#include "lan/lan_join_contract.h"
#include "lan/lan_paired_devices.h"
#include "lan/lan_security_exception.h"
#include "lan/lan_security_service.h"
#include "lan/ui/lan_server_pairing_page.h"
#include "platform/secret_store.h"
#include "security/services_securite.h"
#include "security/ui/permission_guard.h"
#include "support/horloge_fixe.h"
#include "support/pages_de_test.h"
#include "sync_server/lan_server_database_helper.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/list_tile_card.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QToolButton>
#include <memory>
#include <thread>

using namespace zelvan;
using namespace zelvan::test;

namespace {

constexpr qint64 entreprise = 1;
constexpr qint64 secondeUs = 1'000'000;

// A principal device of enterprise 1 in a temporary folder (its server database, the in-memory
// secure storage, a clock that moves when told, its own worker for the server database) and the
// pairing page over it, shown at 1024x768 to an administrator.
class LanServerPairingPageTest : public ::testing::Test {
protected:
    LanServerPairingPageTest()
        : helper(LanServerDatabaseHelper::pathIn(dossier.path())),
          horloge(QDateTime(QDate(2026, 12, 17), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000),
          securite(helper, stockage, horloge, SecureRandom::systeme()), lecteur(helper) {
        securite.initializeIdentity(entreprise, QStringLiteral("Boutique Soleil"),
                                    {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
        langue(QStringLiteral("fr"));
        publierDroits(administrateur());
    }

    ~LanServerPairingPageTest() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
        page.reset();
        laisserTourner(20);
        serveur.attendreInactivite();
        services->securite().session().setValue(std::nullopt);
        langue(QStringLiteral("fr"));
    }

    static QStringList administrateur() {
        return {QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier")};
    }

    void langue(const QString& code) {
        services->core().reglages().languageNotifier().setValue(code);
        QCoreApplication::processEvents();
    }

    LanServerPairingPageSetup setup() {
        LanServerPairingPageSetup s;
        s.securityService = &securite;
        s.deviceReader = &lecteur;
        s.serverWorker = &serveur;
        s.serverEndpoint = QUrl(QStringLiteral("https://127.0.0.1:8787"));
        s.listAddresses = [this] { return adresses; };
        s.endpointChosen = [this](const QUrl& url) { choisie = url; };
        s.establishmentNames = {{1, QStringLiteral("Boutique Centre")}, {2, QStringLiteral("Dépôt Nord")}};
        s.statusLabel = QStringLiteral("Serveur LAN actif");
        s.hostDeviceId = QStringLiteral("poste-hote");
        s.clock = &horloge;
        return s;
    }

    LanServerPairingPage* ouvrir() {
        page.reset(buildServerPage(setup(), services->securite().contexteSecurite()));
        page->resize(1024, 768);
        page->show();
        finirTaches();
        return page.get();
    }

    // "Ajouter un appareil", and the join code it shows.
    LanJoinContract ajouter() {
        cliquer(page.get(), QStringLiteral("lan-pairing-add"));
        finirTaches();
        return LanJoinContract::decode(page->joinCode(), horloge.maintenant().toUTC());
    }

    static QString secret() {
        return QString::fromLatin1(SecureRandom::octets(32).toBase64(QByteArray::Base64UrlEncoding |
                                                                     QByteArray::OmitTrailingEquals));
    }

    // A joining device claims the code; the claim is written on a thread of its own, as the join
    // route writes it on the server's thread.
    QString revendiquer(const LanJoinContract& code, const QString& appareil, const QString& nom,
                        const QString& secretRevendication) {
        QString confirmation;
        std::thread route([&] {
            confirmation =
                securite.claimPairing(appareil, nom, code.nonce, code.pairingId, secretRevendication);
        });
        route.join();
        return confirmation;
    }

    // A device paired end to end: claimed, approved for establishment 1, completed.
    LanDeviceCredential associer(const QString& appareil, const QString& nom) {
        const LanPairingRequest demande = securite.createPairingRequest(
            QStringLiteral("pending-x"), QUrl(QStringLiteral("https://127.0.0.1:8787")), entreprise);
        const QString s = secret();
        securite.claimPairing(appareil, nom, demande.nonce, demande.pairingId, s);
        securite.approvePairing({1}, demande.pairingId);
        return securite.completePairing(demande.nonce, demande.pairingId, s);
    }

    QList<ListTileCard*> cartes(const QString& nom) const {
        QList<ListTileCard*> liste;
        for (auto* c : page->findChildren<ListTileCard*>(nom))
            if (c->isVisibleTo(page.get()))
                liste << c;
        return liste;
    }

    template <typename T> T* bouton(QWidget* dans, const QString& nom) { return dans->findChild<T*>(nom); }

    static ConfirmationDialog* dialogue(const QString& nom) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ConfirmationDialog*>(w); d && d->objectName() == nom && d->isVisible())
                return d;
        return nullptr;
    }

    QVariant valeur(const QString& sql, const QVariantList& args = {}) {
        return helper.database()->scalar(sql, args).value_or(QVariant());
    }

    // Every text and accessible name a user or a screen reader can reach on the page.
    QStringList textesVisibles() const {
        QStringList textes;
        for (auto* w : page->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(page.get()))
                continue;
            textes << w->accessibleName() << w->toolTip();
            if (auto* l = qobject_cast<QLabel*>(w))
                textes << l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                textes << b->text();
            if (auto* e = qobject_cast<QPlainTextEdit*>(w))
                textes << e->toPlainText();
        }
        return textes;
    }

    ServicesDeTest services;
    QTemporaryDir dossier;
    LanServerDatabaseHelper helper;
    SecretStoreMemoire stockage;
    HorlogeFixe horloge;
    LanSecurityService securite;
    LanPairedDeviceReader lecteur;
    QStringList adresses{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
    std::optional<QUrl> choisie;
    DatabaseWorker serveur;
    std::unique_ptr<LanServerPairingPage> page;
};

} // namespace

TEST_F(LanServerPairingPageTest, WithoutTheSettingsRightTheRefusalShowsAndTheServiceRefusesToo) {
    publierDroits({QStringLiteral("ventes.creer")});
    ouvrir();
    EXPECT_FALSE(page->garde()->accesAccorde());
    // A call that reaches the page anyway is refused where it runs, and creates nothing.
    page->createRequest();
    finirTaches();
    EXPECT_FALSE(page->error().isEmpty());
    EXPECT_TRUE(page->joinCode().isEmpty());
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM lan_pairing_requests")).toInt(), 0);
}

TEST_F(LanServerPairingPageTest, AddingADeviceShowsTheQrAndTheTextCodeAndEachTapMakesANewRequest) {
    ouvrir();
    auto* boite = page->findChild<QWidget*>(QStringLiteral("lan-pairing-code"));
    EXPECT_FALSE(boite->isVisibleTo(page.get()));

    const LanJoinContract premier = ajouter();
    EXPECT_EQ(premier.endpoint.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(premier.port, 8787);
    EXPECT_EQ(premier.entrepriseId, entreprise);
    EXPECT_EQ(premier.expiresAtUtc.toMSecsSinceEpoch() * 1000, horloge.maintenantMicros() + 300 * secondeUs);
    auto* qr = page->findChild<QWidget*>(QStringLiteral("lan-pairing-qr"));
    ASSERT_TRUE(qr->isVisibleTo(page.get()));
    EXPECT_EQ(qr->size(), QSize(240, 240));
    EXPECT_EQ(qr->accessibleName(), QStringLiteral("Code QR d’association"));
    auto* texte = page->findChild<QPlainTextEdit*>(QStringLiteral("lan-pairing-code-text"));
    EXPECT_EQ(texte->toPlainText(), page->joinCode());
    EXPECT_TRUE(texte->isReadOnly());
    EXPECT_TRUE(texte->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("lan-pairing-expiry"))
                    ->text()
                    .startsWith(QStringLiteral("Expiration : 2026-12-17 ")));
    cliquer(page.get(), QStringLiteral("lan-pairing-copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page->joinCode());
    // Unclaimed, a request is not listed.
    EXPECT_TRUE(page->pending().isEmpty());

    const LanJoinContract second = ajouter();
    EXPECT_NE(second.pairingId, premier.pairingId);
    EXPECT_EQ(texte->toPlainText(), page->joinCode());
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM lan_pairing_requests")).toInt(), 2);
    // Both stay valid: the first can still be claimed.
    EXPECT_FALSE(
        revendiquer(premier, QStringLiteral("caisse-2"), QStringLiteral("Caisse 2"), secret()).isEmpty());
}

TEST_F(LanServerPairingPageTest, AClaimIsListedWithoutARefreshWithTheConfirmationCodeBothScreensShow) {
    ouvrir();
    const LanJoinContract code = ajouter();
    const QString s = secret();
    const QString confirmation = revendiquer(code, QStringLiteral("caisse-2"), QStringLiteral("Caisse 2"), s);
    EXPECT_EQ(confirmation, LanSecurityService::confirmationCode(code.nonce, s));
    ASSERT_TRUE(attendre([&] { return page->pending().size() == 1; }));
    finirTaches();
    const auto liste = cartes(QStringLiteral("lan-pairing-request"));
    ASSERT_EQ(liste.size(), 1);
    EXPECT_EQ(liste[0]->titre(), QStringLiteral("Caisse 2"));
    EXPECT_TRUE(liste[0]->sousTitre().contains(QStringLiteral("caisse-2")));
    EXPECT_TRUE(liste[0]->sousTitre().contains(QStringLiteral("Code de confirmation : ") +
                                               confirmation.left(3) + QLatin1Char(' ') +
                                               confirmation.mid(3)));
    EXPECT_FALSE(liste[0]->sousTitre().contains(QStringLiteral("Déjà associé")));
    // Neither the claim secret nor the nonce is shown outside the join code's own text.
    const QString codeTexte = page->joinCode();
    for (const QString& t : textesVisibles()) {
        EXPECT_FALSE(t.contains(s)) << t.toStdString();
        if (t != codeTexte) {
            EXPECT_FALSE(t.contains(code.nonce)) << t.toStdString();
        }
    }
}

TEST_F(LanServerPairingPageTest, ApprovalGrantsTheTickedEstablishmentsAndListsTheDevice) {
    ouvrir();
    const LanJoinContract code = ajouter();
    revendiquer(code, QStringLiteral("caisse-2"), QStringLiteral("Caisse 2"), secret());
    ASSERT_TRUE(attendre([&] { return page->pending().size() == 1; }));
    finirTaches();
    EXPECT_EQ(page->selectedEstablishments(), (QSet<qint64>{1, 2}));

    // With nothing ticked, approving is off; refusing stays on.
    page->findChild<QCheckBox*>(QStringLiteral("lan-pairing-establishment-1"))->setChecked(false);
    page->findChild<QCheckBox*>(QStringLiteral("lan-pairing-establishment-2"))->setChecked(false);
    QCoreApplication::processEvents();
    ListTileCard* carte = cartes(QStringLiteral("lan-pairing-request")).value(0);
    ASSERT_NE(carte, nullptr);
    EXPECT_FALSE(bouton<QToolButton>(carte, QStringLiteral("lan-pairing-approve"))->isEnabled());
    EXPECT_TRUE(bouton<QToolButton>(carte, QStringLiteral("lan-pairing-reject"))->isEnabled());

    page->findChild<QCheckBox*>(QStringLiteral("lan-pairing-establishment-1"))->setChecked(true);
    QCoreApplication::processEvents();
    carte = cartes(QStringLiteral("lan-pairing-request")).value(0);
    cliquer(carte, QStringLiteral("lan-pairing-approve"));
    finirTaches();

    EXPECT_TRUE(page->pending().isEmpty());
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_EQ(valeur(QStringLiteral("SELECT status FROM lan_devices WHERE deviceId = 'caisse-2'")).toString(),
              QStringLiteral("active"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT group_concat(etablissementId) FROM lan_device_establishments "
                                    "WHERE deviceId = 'caisse-2'"))
                  .toString(),
              QStringLiteral("1"));
    const auto appareils = cartes(QStringLiteral("lan-pairing-device"));
    ASSERT_EQ(appareils.size(), 1);
    EXPECT_EQ(appareils[0]->titre(), QStringLiteral("Caisse 2"));
    EXPECT_TRUE(appareils[0]->sousTitre().contains(QStringLiteral("Boutique Centre")));
    EXPECT_FALSE(appareils[0]->sousTitre().contains(QStringLiteral("Dépôt Nord")));
}

TEST_F(LanServerPairingPageTest, RefusingARequestRemovesItAndTheDeviceCannotComplete) {
    ouvrir();
    const LanJoinContract code = ajouter();
    const QString s = secret();
    revendiquer(code, QStringLiteral("caisse-2"), QStringLiteral("Caisse 2"), s);
    ASSERT_TRUE(attendre([&] { return page->pending().size() == 1; }));
    finirTaches();
    cliquer(cartes(QStringLiteral("lan-pairing-request")).value(0), QStringLiteral("lan-pairing-reject"));
    finirTaches();
    EXPECT_TRUE(page->pending().isEmpty());
    EXPECT_EQ(securite.pairingStatus(code.pairingId)->status, LanPairingStatus::rejected);
    EXPECT_THROW(securite.completePairing(code.nonce, code.pairingId, s), LanSecurityException);
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM lan_devices")).toInt(), 0);
}

TEST_F(LanServerPairingPageTest, ApprovingADeviceThatIsAlreadyPairedAsksASecondTime) {
    associer(QStringLiteral("caisse-2"), QStringLiteral("Caisse 2"));
    ouvrir();
    const LanJoinContract code = ajouter();
    revendiquer(code, QStringLiteral("caisse-2"), QStringLiteral("Caisse 2 bis"), secret());
    ASSERT_TRUE(attendre([&] { return page->pending().size() == 1; }));
    finirTaches();
    EXPECT_TRUE(page->pending()[0].deviceAlreadyPaired);
    ListTileCard* carte = cartes(QStringLiteral("lan-pairing-request")).value(0);
    EXPECT_TRUE(carte->sousTitre().contains(QStringLiteral("Déjà associé")));

    // Cancelled: nothing approved.
    cliquer(carte, QStringLiteral("lan-pairing-approve"));
    ConfirmationDialog* question = dialogue(QStringLiteral("lan-pairing-already-paired-dialog"));
    ASSERT_NE(question, nullptr);
    question->boutonAnnuler()->click();
    finirTaches();
    EXPECT_EQ(securite.pairingStatus(code.pairingId)->status, LanPairingStatus::pending);
    EXPECT_EQ(page->pending().size(), 1);

    cliquer(cartes(QStringLiteral("lan-pairing-request")).value(0), QStringLiteral("lan-pairing-approve"));
    question = dialogue(QStringLiteral("lan-pairing-already-paired-dialog"));
    ASSERT_NE(question, nullptr);
    question->boutonConfirmer()->click();
    finirTaches();
    EXPECT_EQ(securite.pairingStatus(code.pairingId)->status, LanPairingStatus::approved);
    EXPECT_TRUE(page->pending().isEmpty());
}

TEST_F(LanServerPairingPageTest, RevokingIsConfirmedAndTheCredentialStopsAuthenticating) {
    const LanDeviceCredential credential = associer(QStringLiteral("caisse-2"), QStringLiteral("Caisse 2"));
    securite.provisionHostCredential(QStringLiteral("poste-hote"), entreprise, {1});
    ouvrir();
    // The host's own credential is not offered.
    auto appareils = cartes(QStringLiteral("lan-pairing-device"));
    ASSERT_EQ(appareils.size(), 1);
    EXPECT_EQ(appareils[0]->titre(), QStringLiteral("Caisse 2"));

    cliquer(appareils[0], QStringLiteral("lan-pairing-revoke"));
    ConfirmationDialog* question = dialogue(QStringLiteral("lan-pairing-revoke-dialog"));
    ASSERT_NE(question, nullptr);
    question->boutonAnnuler()->click();
    finirTaches();
    EXPECT_EQ(valeur(QStringLiteral("SELECT status FROM lan_devices WHERE deviceId = 'caisse-2'")).toString(),
              QStringLiteral("active"));

    cliquer(cartes(QStringLiteral("lan-pairing-device")).value(0), QStringLiteral("lan-pairing-revoke"));
    question = dialogue(QStringLiteral("lan-pairing-revoke-dialog"));
    ASSERT_NE(question, nullptr);
    question->boutonConfirmer()->click();
    finirTaches();
    EXPECT_EQ(valeur(QStringLiteral("SELECT status FROM lan_devices WHERE deviceId = 'caisse-2'")).toString(),
              QStringLiteral("revoked"));
    EXPECT_FALSE(
        valeur(QStringLiteral("SELECT revokedAtUtc FROM lan_devices WHERE deviceId = 'caisse-2'")).isNull());
    EXPECT_THROW(securite.authenticate(QStringLiteral("caisse-2"), entreprise, 1, credential.credential),
                 LanSecurityException);
    appareils = cartes(QStringLiteral("lan-pairing-device"));
    ASSERT_EQ(appareils.size(), 1);
    EXPECT_TRUE(appareils[0]->sousTitre().contains(QStringLiteral("Révoqué le ")));
    EXPECT_EQ(bouton<ZelvanButton>(appareils[0], QStringLiteral("lan-pairing-revoke")), nullptr);
}

TEST_F(LanServerPairingPageTest, AnExpiredRequestReadsExpiredNeverRefused) {
    ouvrir();
    const LanJoinContract code = ajouter();
    revendiquer(code, QStringLiteral("caisse-2"), QStringLiteral("Caisse 2"), secret());
    ASSERT_TRUE(attendre([&] { return page->pending().size() == 1; }));
    finirTaches();

    horloge.avancer(301 * secondeUs);
    // An approval that reaches the service after the expiry.
    page->approve(code.pairingId);
    ASSERT_TRUE(attendre([&] { return page->codeExpired() && page->pending().isEmpty(); }, 5000));
    finirTaches();
    EXPECT_EQ(page->error(), QStringLiteral("Demande expirée"));
    // The code held the nonce: it has gone with the QR.
    EXPECT_TRUE(page->joinCode().isEmpty());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("lan-pairing-qr"))->isVisibleTo(page.get()));
    auto* texte = page->findChild<QPlainTextEdit*>(QStringLiteral("lan-pairing-code-text"));
    EXPECT_FALSE(texte->isVisibleTo(page.get()));
    EXPECT_TRUE(texte->toPlainText().isEmpty());
    auto* expiree = page->findChild<QLabel*>(QStringLiteral("lan-pairing-expired"));
    ASSERT_TRUE(expiree->isVisibleTo(page.get()));
    EXPECT_EQ(expiree->text(), QStringLiteral("Demande expirée"));
    for (const QString& t : textesVisibles()) {
        EXPECT_FALSE(t.contains(QStringLiteral("refus"), Qt::CaseInsensitive)) << t.toStdString();
        EXPECT_FALSE(t.contains(code.nonce)) << t.toStdString();
    }
    EXPECT_EQ(securite.pairingStatus(code.pairingId)->status, LanPairingStatus::expired);
    capturer(page.get(), QStringLiteral("lan-pairing-expired"));
}

TEST_F(LanServerPairingPageTest, AFailedApprovalShowsTheServiceSentenceUntilTheNextCreation) {
    ouvrir();
    page->approve(QStringLiteral("inconnu"));
    finirTaches();
    EXPECT_EQ(page->error(), QStringLiteral("Pairing inconnu."));
    auto* erreur = page->findChild<QLabel*>(QStringLiteral("lan-pairing-error"));
    EXPECT_TRUE(erreur->isVisibleTo(page.get()));
    ajouter();
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_FALSE(erreur->isVisibleTo(page.get()));
}

TEST_F(LanServerPairingPageTest, TheAddressPickerOffersTheListedAddressesAndTheNextCodeNamesTheChoice) {
    ouvrir();
    auto* champ = page->findChild<SelectField*>(QStringLiteral("lan-pairing-address"));
    ASSERT_NE(champ, nullptr);
    EXPECT_EQ(champ->nombreOptions(), 2);
    EXPECT_EQ(champ->valeur().toString(), QStringLiteral("127.0.0.1"));

    // A host nobody listed is not taken.
    page->chooseAddress(QStringLiteral("203.0.113.9"));
    EXPECT_EQ(page->endpoint().host(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(choisie.has_value());

    page->chooseAddress(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(page->endpoint(), QUrl(QStringLiteral("https://127.0.0.2:8787")));
    EXPECT_EQ(choisie, QUrl(QStringLiteral("https://127.0.0.2:8787")));
    EXPECT_EQ(page->findChild<ListTileCard*>(QStringLiteral("lan-pairing-status"))->sousTitre(),
              QStringLiteral("https://127.0.0.2:8787"));
    const LanJoinContract code = ajouter();
    EXPECT_EQ(code.endpoint.host(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(code.port, 8787);
}

TEST_F(LanServerPairingPageTest, EveryControlIsNamedInBothLanguagesAndTheStatesAreCaptured) {
    ouvrir();
    verifierNomsAccessibles(page.get());
    capturer(page.get(), QStringLiteral("lan-pairing-empty"));

    ajouter();
    capturer(page.get(), QStringLiteral("lan-pairing-code"));
    associer(QStringLiteral("caisse-3"), QStringLiteral("Caisse 3 (comptoir)"));
    revendiquer(ajouter(), QStringLiteral("tablette-1"), QStringLiteral("Tablette réserve"), secret());
    revendiquer(ajouter(), QStringLiteral("caisse-3"), QStringLiteral("Caisse 3 (comptoir)"), secret());
    ASSERT_TRUE(attendre([&] { return page->pending().size() == 2; }));
    finirTaches();
    verifierNomsAccessibles(page.get());
    capturer(page.get(), QStringLiteral("lan-pairing-pending"));

    cliquer(cartes(QStringLiteral("lan-pairing-device")).value(0), QStringLiteral("lan-pairing-revoke"));
    ConfirmationDialog* question = dialogue(QStringLiteral("lan-pairing-revoke-dialog"));
    ASSERT_NE(question, nullptr);
    capturer(page.get(), QStringLiteral("lan-pairing-revoke"), question);
    question->boutonAnnuler()->click();
    finirTaches();

    langue(QStringLiteral("en"));
    finirTaches();
    verifierNomsAccessibles(page.get());
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("lan-pairing-qr"))->accessibleName(),
              QStringLiteral("Pairing QR code"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lan-pairing-pending-heading"))->text(),
              QStringLiteral("Pending requests"));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("lan-pairing-expiry"))
                    ->text()
                    .startsWith(QStringLiteral("Expiration: ")));
    capturer(page.get(), QStringLiteral("lan-pairing-pending-en"));
    QComboBox* liste = page->findChild<SelectField*>(QStringLiteral("lan-pairing-address"))->comboBox();
    liste->showPopup();
    laisserTourner(50);
    capturer(page.get(), QStringLiteral("lan-pairing-address-en"), liste->view()->window());
    liste->hidePopup();
}
