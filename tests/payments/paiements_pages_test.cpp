/*
 * Drives the electronic payment pages (QR, settings and payment details) as a user would and
 * checks what they show, what result they give and what ends up in the database. The fixture
 * builds a set of test services per test, signs in an administrator, and offers helpers to write
 * and read rows of the parametres table. A test writes its settings first, then opens a page
 * through montrer, which also runs the pending tasks, so the assertions that follow see a loaded
 * page. Rules without a screen (masking, number checks, default account, timeline) are tested
 * through static functions on tables of cases. Failures are provoked by renaming the parametres
 * table or by publishing a session with fewer rights.
 */
#include "catalogue/services_catalogue.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "payments/paiement_electronique_service.h"
#include "payments/regles_paiements_electroniques.h"
#include "payments/services_paiements.h"
#include "payments/statuts_paiement.h"
#include "payments/ui/compte_bancaire_dialog.h"
#include "payments/ui/paiement_electronique_details_page.h"
#include "payments/ui/paiement_qr_mobile_page.h"
#include "payments/ui/paiements_electroniques_settings_page.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/image_document.h"
#include "security/services_securite.h"
#include "support/pages_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// The full set of rights SetUp signs in with. Tests of refusals replace it through publier with a
// shorter list or an empty one.
const QStringList droitsAdministrateur{QStringLiteral("parametres.voir"),
                                       QStringLiteral("parametres.modifier"), QStringLiteral("ventes.voir"),
                                       QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler")};

// Shared ground for the tests: services, a signed-in user and the windows opened so far. Pages
// hold references into the services, so the windows have to go before the services do.
class PaiementsPagesTest : public ::testing::Test {
protected:
    // The user row must exist before publier runs, because the session carries the id that the
    // insert returns. The language is fixed to French since the expected texts are French.
    void SetUp() override {
        reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // One minute keeps a message on screen well past the end of a test, so barre can still
        // read it after the tasks have run.
        MessageBar::setDisplayDurationMs(60000);
        // A real account: refunds and their audit entries keep who made them.
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value_or(QVariant());
        // The role is the one with the lowest id in the table, whatever it is called. The rights
        // used by the tests come from the session that publier sets, not from this role.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-admin', 1, 1, 'Admin Test', 'admin-test', "
                "'admin-test', 'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        publier(droitsAdministrateur);
    }
    // Replaces the whole session, so rights left out of the list are gone afterwards. Can be
    // called again in the middle of a test, with a page open, to take rights away.
    void publier(const QStringList& droits) {
        test::servicesCourants().securite().session().setValue(
            test::sessionDeTest(1, {1}, droits, utilisateurId));
        // Lets queued reactions to the session change run before the caller opens a page or
        // clicks.
        QCoreApplication::processEvents();
    }
    // Pages are destroyed while the session is still set and the services still live, and the
    // session is cleared after them, so no open page has to react to the sign-out.
    void TearDown() override {
        fenetres.clear();
        test::servicesCourants().securite().session().setValue(std::nullopt);
    }
    AppSettingsService& reglages() { return test::servicesCourants().core().reglages(); }
    DatabaseConnection& db() { return services.db(); }
    // Writes the row straight into the table, past the settings service and its checks, which lets
    // a test store a stale path or broken text. A second call with the same key replaces the
    // value.
    void parametre(const QString& cle, const QString& valeur) {
        db().execute(
            QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, "
                           "'2026-01-01T00:00:00.000')"),
            {cle, valeur});
    }
    // Reads the table itself, not the page or the service. No row gives nullopt, which differs
    // from a row holding an empty text, so comparing with QString() also proves that the row
    // exists.
    std::optional<QString> lire(const QString& cle) {
        const auto v = db().scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"), {cle});
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
    // Takes ownership of the page: the returned pointer stays valid until TearDown, and the caller
    // must not delete it. Running the tasks here lets the page finish its loading, so callers can
    // check its state at once. Earlier pages of the same test stay open.
    template <typename P> P* montrer(P* page, QSize taille = QSize(1024, 768)) {
        fenetres.emplace_back(page);
        page->resize(taille);
        page->show();
        test::finirTaches();
        return page;
    }
    // The false argument goes with a lookup that may find no bar: the null check turns that into
    // an empty text, so a missing message fails a comparison rather than crashing the test.
    QString barre(QWidget* w) {
        auto* b = MessageBar::of(w, false);
        return b ? b->message() : QString();
    }
    // A picture of the frame as drawn on screen, on the white card around it, as a phone
    // camera would see it.
    static QImage imageDuCadre(CadreQrPaiement* cadre, int bord = 0) {
        // Drawn at twice the size to give the decoder more pixels per module. With the 240 x 240
        // frame and a border of 16 the picture is (240 + 32) * 2 = 544 pixels wide; without a
        // border it is 480.
        QImage image((cadre->size() + QSize(2 * bord, 2 * bord)) * 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(2, 2);
        // DrawChildren alone leaves out the window background, so the white fill stays visible
        // around the code. The offset is in unscaled units, as the painter doubles it.
        cadre->render(&p, QPoint(bord, bord), QRegion(), QWidget::DrawChildren);
        // The painter has to let go of the image before it is returned, as an image should not be
        // handed on while it is still being painted.
        p.end();
        return image;
    }
    // Writes the MTN settings as a page will load them, so it must come before the page is built
    // or before a retry. Without an image argument the stored path is empty and the page draws its
    // own code.
    void activerMtn(const QString& numero, const QString& marchand, const QString& image = {}) {
        parametre(QStringLiteral("paiement.mtnActif"), QStringLiteral("true"));
        parametre(QStringLiteral("paiement.mtnNomCompte"), QStringLiteral("Boutique Awa"));
        parametre(QStringLiteral("paiement.mtnNumero"), numero);
        parametre(QStringLiteral("paiement.mtnCodeMarchand"), marchand);
        parametre(QStringLiteral("paiement.mtnQrImagePath"), image);
    }

    // Declared before fenetres, so it is destroyed after it: members go in reverse order, and the
    // pages use these services.
    test::ServicesDeTest services;
    // Placeholder until SetUp stores the id of the row it inserted.
    qint64 utilisateurId = 1;
    // Owns the pages handed to montrer, including several at once in tests that loop over cases.
    std::vector<std::unique_ptr<QWidget>> fenetres;
};

} // namespace

// ---- QR page ----

TEST_F(PaiementsPagesTest, QrOperatorMaskAndPayloadRules) {
    // The short form "momo" and the full mode name both count as MTN. An empty mode and a card
    // payment do not, so neither falls into MTN by default.
    const struct {
        QString mode;
        bool mtn;
    } operateurs[] = {{QStringLiteral("momo"), true},
                      {QStringLiteral("MTN_MOBILE_MONEY"), true},
                      {QStringLiteral("ORANGE_MONEY"), false},
                      {QString(), false},
                      {QStringLiteral("CARTE_BANCAIRE"), false}};
    for (const auto& o : operateurs)
        EXPECT_EQ(PaiementQrMobilePage::estMtn(o.mode), o.mtn) << o.mode.toStdString();

    // Spaces are dropped first, then the length decides. Four digits or fewer are shown whole;
    // from five on, the first three and last two frame a fixed row of dots. So "670 00 00 12"
    // becomes 670000012 and shows as 670, dots, 12.
    const struct {
        QString numero;
        QString affiche;
    } masques[] = {{QStringLiteral("1234"), QStringLiteral("1234")},
                   {QStringLiteral("12 34"), QStringLiteral("1234")},
                   {QStringLiteral("12345"), QStringLiteral("123 ••• •• 45")},
                   {QStringLiteral("670 00 00 12"), QStringLiteral("670 ••• •• 12")}};
    for (const auto& m : masques)
        EXPECT_EQ(PaiementQrMobilePage::masquerNumero(m.numero), m.affiche) << m.numero.toStdString();

    // Amounts are rounded to whole francs before the thousands are grouped: 1234567.4 goes down to
    // 1 234 567, while 999.5 goes up and gains a fourth digit, 1 000.
    EXPECT_EQ(PaiementQrMobilePage::formaterMontant(1234567.4), QStringLiteral("1 234 567 FCFA"));
    EXPECT_EQ(PaiementQrMobilePage::formaterMontant(999.5), QStringLiteral("1 000 FCFA"));
    EXPECT_EQ(PaiementQrMobilePage::formaterMontant(0), QStringLiteral("0 FCFA"));

    // Settings built in memory, with no database involved. Only the merchant code is filled for
    // MTN, so the payload must end with MARCHAND and carry no NUMERO field.
    PaiementsElectroniquesSettings r;
    r.mtnActif = true;
    r.mtnCodeMarchand = QStringLiteral("4521");
    const auto mtn = PaiementQrMobilePage::operateur(QStringLiteral("MTN_MOBILE_MONEY"), r);
    EXPECT_EQ(PaiementQrMobilePage::qrDemoData(mtn, 12500, QStringLiteral("VENTE-EN-COURS")),
              QStringLiteral(
                  "ZELVAN_DEMO_PAYMENT|OPERATEUR=MTN|MONTANT=12500|REFERENCE=VENTE-EN-COURS|MARCHAND=4521"));
    // The opposite case: a number and no merchant code gives NUMERO and no MARCHAND. The number
    // goes in as typed, spaces included, and 0.4 is written as the whole amount 0.
    r.orangeNumero = QStringLiteral("690 11 22 33");
    const auto orange = PaiementQrMobilePage::operateur(QStringLiteral("ORANGE_MONEY"), r);
    EXPECT_EQ(
        PaiementQrMobilePage::qrDemoData(orange, 0.4, QStringLiteral("R")),
        QStringLiteral("ZELVAN_DEMO_PAYMENT|OPERATEUR=ORANGE|MONTANT=0|REFERENCE=R|NUMERO=690 11 22 33"));
}

// Reads the drawn code back with the application's own decoder, so the check covers what a phone
// would see and not just the text given to the frame.
TEST_F(PaiementsPagesTest, QrPageDrawsADecodableDemonstrationCodeAndAnswersItsButtons) {
    activerMtn(QStringLiteral("670000000"), QStringLiteral("4521"));
    const struct {
        QString bouton;
        QVariant resultat;
    } cas[] = {{QStringLiteral("paiement-qr-recu"), true}, {QStringLiteral("paiement-qr-annuler"), false}};
    // A click on either button ends the page, so each case needs a new one. The received button
    // must answer true and the cancel button false.
    for (const auto& c : cas) {
        auto* page = montrer(new PaiementQrMobilePage(reglages(), QStringLiteral("MTN_MOBILE_MONEY"), 10000,
                                                      QStringLiteral("VENTE-EN-COURS")));
        ASSERT_EQ(page->etat(), PaiementQrMobilePage::Etat::paiement);
        EXPECT_FALSE(page->cadreQr()->afficheImageMarchand());
        EXPECT_EQ(page->cadreQr()->accessibleName(), QStringLiteral("Code QR de paiement"));
        EXPECT_EQ(page->cadreQr()->size(), QSize(240, 240));
        // The border of 16 supplies the white quiet zone that a QR reader needs around the symbol.
        // With both a number and a merchant code stored, NUMERO comes before MARCHAND in the
        // payload.
        const auto lus = decoderCodesBarres(imageDuCadre(page->cadreQr(), 16));
        ASSERT_EQ(lus.size(), 1);
        EXPECT_EQ(lus.first().texte,
                  QStringLiteral("ZELVAN_DEMO_PAYMENT|OPERATEUR=MTN|MONTANT=10000|REFERENCE=VENTE-"
                                 "EN-COURS|NUMERO=670000000|MARCHAND=4521"));
        // The label shows the masked number, while the code just decoded holds all nine digits of
        // it.
        EXPECT_EQ(test::trouver<QLabel>(page, QStringLiteral("paiement-qr-numero-valeur"))->text(),
                  QStringLiteral("670 ••• •• 00"));
        EXPECT_EQ(test::trouver<QLabel>(page, QStringLiteral("paiement-qr-montant"))->text(),
                  QStringLiteral("10 000 FCFA"));
        EXPECT_EQ(page->cadre()->title(), QStringLiteral("Paiement MTN MoMo"));
        test::verifierNomsAccessibles(page);
        // True for the first case alone, so one screenshot is taken instead of two identical ones.
        if (c.resultat.toBool())
            test::capturer(page, QStringLiteral("paiement-qr-demonstration"));
        test::cliquer(page, c.bouton);
        EXPECT_TRUE(page->estTerminee());
        EXPECT_EQ(page->resultat(), c.resultat);
    }
    // The back arrow gives no result.
    auto* page = montrer(new PaiementQrMobilePage(reglages(), QStringLiteral("MTN_MOBILE_MONEY"), 10000,
                                                  QStringLiteral("VENTE-EN-COURS")));
    QTest::mouseClick(page->cadre()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(page->estTerminee());
    // An invalid QVariant, not false: a caller can tell leaving by the arrow from an explicit
    // cancel.
    EXPECT_FALSE(page->resultat().isValid());
}

// A plain amber square stands for the merchant's picture, so one pixel is enough to tell it from a
// generated black and white code.
TEST_F(PaiementsPagesTest, QrPageShowsTheMerchantImageAndFallsBackWhenItsFileWent) {
    const QString chemin = services.dossier() + QStringLiteral("/qr-marchand.png");
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0xCC, 0x00));
    ASSERT_TRUE(image.save(chemin));
    activerMtn(QStringLiteral("670000000"), QStringLiteral("4521"), chemin);
    auto* page = montrer(new PaiementQrMobilePage(reglages(), QStringLiteral("MTN_MOBILE_MONEY"), 10000,
                                                  QStringLiteral("VENTE-EN-COURS")));
    ASSERT_EQ(page->etat(), PaiementQrMobilePage::Etat::paiement);
    EXPECT_TRUE(page->cadreQr()->afficheImageMarchand());
    // The frame is 240 wide and drawn at twice the size without a border, so (240, 240) is the
    // centre of the 480 pixel picture.
    EXPECT_EQ(imageDuCadre(page->cadreQr()).pixelColor(240, 240), QColor(0xFF, 0xCC, 0x00));
    test::capturer(page, QStringLiteral("paiement-qr-image-marchand"));

    // The stored path is left in place and just the file goes. A newly opened page must then draw
    // its own code, which has to decode, rather than show an empty frame.
    ASSERT_TRUE(QFile::remove(chemin));
    auto* sansFichier = montrer(new PaiementQrMobilePage(reglages(), QStringLiteral("MTN_MOBILE_MONEY"),
                                                         10000, QStringLiteral("VENTE-EN-COURS")));
    EXPECT_FALSE(sansFichier->cadreQr()->afficheImageMarchand());
    EXPECT_EQ(decoderCodesBarres(imageDuCadre(sansFichier->cadreQr(), 16)).size(), 1);
}

TEST_F(PaiementsPagesTest, QrPageNotEnabledAndUnreadableSettings) {
    // Orange is off: the page says so and its one button answers false.
    auto* inactif = montrer(new PaiementQrMobilePage(reglages(), QStringLiteral("ORANGE_MONEY"), 5000,
                                                     QStringLiteral("VENTE-EN-COURS")));
    // No Orange setting was written in this test, so the absence of the rows is what makes the
    // operator inactive.
    ASSERT_EQ(inactif->etat(), PaiementQrMobilePage::Etat::inactif);
    EXPECT_EQ(test::trouver<QLabel>(inactif, QStringLiteral("paiement-qr-inactif-titre"))->text(),
              QStringLiteral("Orange Money n’est pas activé"));
    test::capturer(inactif, QStringLiteral("paiement-qr-inactif"));
    test::cliquer(inactif, QStringLiteral("paiement-qr-cloturer"));
    EXPECT_EQ(inactif->resultat(), QVariant(false));

    // The settings cannot be read: the error and a retry that reads them again.
    db().execute(QStringLiteral("ALTER TABLE parametres RENAME TO parametres_caches"));
    // With the table renamed the query itself fails, which the page must tell apart from settings
    // that are merely absent: the state is erreur, not inactif.
    auto* erreur = montrer(new PaiementQrMobilePage(reglages(), QStringLiteral("MTN_MOBILE_MONEY"), 5000,
                                                    QStringLiteral("VENTE-EN-COURS")));
    ASSERT_EQ(erreur->etat(), PaiementQrMobilePage::Etat::erreur);
    EXPECT_TRUE(test::trouver<QLabel>(erreur, QStringLiteral("paiement-qr-erreur-texte"))
                    ->text()
                    .startsWith(QStringLiteral("Impossible de charger les paramètres : ")));
    test::capturer(erreur, QStringLiteral("paiement-qr-erreur"));
    // The name must be back before activerMtn, which writes to parametres, and both must happen
    // before the click, since the retry reads the table again.
    db().execute(QStringLiteral("ALTER TABLE parametres_caches RENAME TO parametres"));
    activerMtn(QStringLiteral("670000000"), QString());
    test::cliquer(erreur, QStringLiteral("paiement-qr-reessayer"));
    test::finirTaches();
    EXPECT_EQ(erreur->etat(), PaiementQrMobilePage::Etat::paiement);
    // The retry recovers in the same page: it moves to the payment state without closing or giving
    // a result.
    EXPECT_FALSE(erreur->estTerminee());
}

// ---- Settings ----

TEST_F(PaiementsPagesTest, DefaultAccountRule) {
    const auto compte = [](const char* id, bool actif, bool parDefaut) {
        CompteBancaire c;
        c.id = QString::fromLatin1(id);
        c.actif = actif;
        c.parDefaut = parDefaut;
        return c;
    };
    // Returns the ids of all marked accounts, so a result with two defaults or none fails the
    // comparison just like a wrong one.
    const auto defauts = [](const QList<CompteBancaire>& comptes) {
        QStringList r;
        for (const auto& c : comptes)
            if (c.parDefaut)
                r << c.id;
        return r;
    };
    // A mark already present wins even on an inactive account: in the second case b is inactive
    // and keeps it over the active a. With no mark, the first active account gets it, then the
    // first of the list. With b and c both marked, c loses its mark.
    const struct {
        const char* cas;
        QList<CompteBancaire> comptes;
        QStringList attendu;
    } cas[] = {
        {"empty list", {}, {}},
        {"one marked stays", {compte("a", true, false), compte("b", false, true)}, {QStringLiteral("b")}},
        {"none marked: first active",
         {compte("a", false, false), compte("b", true, false)},
         {QStringLiteral("b")}},
        {"none active: first", {compte("a", false, false), compte("b", false, false)}, {QStringLiteral("a")}},
        {"several marked: first of them",
         {compte("a", true, false), compte("b", true, true), compte("c", true, true)},
         {QStringLiteral("b")}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const auto resultat = ReglesPaiementsElectroniques::normaliserCompteParDefaut(c.comptes);
        EXPECT_EQ(defauts(resultat), c.attendu);
        // The rule may change marks but not the accounts: same count, same order. An empty list
        // stays empty, and the size is asserted first because the loop indexes both lists.
        ASSERT_EQ(resultat.size(), c.comptes.size());
        for (int i = 0; i < resultat.size(); ++i)
            EXPECT_EQ(resultat.at(i).id, c.comptes.at(i).id);
    }
}

TEST_F(PaiementsPagesTest, OperatorNumberRules) {
    // Spaces, brackets and hyphens are removed before the check, so "(06) 70-00 00" becomes
    // 06700000, whose eight digits are accepted. Seven digits are too few and sixteen too many. A
    // plus is accepted in front but not in the middle, and normalising leaves a misplaced one
    // where it is.
    const struct {
        QString saisi;
        QString normalise;
        bool accepte;
    } cas[] = {
        {QStringLiteral("670 00 00 00"), QStringLiteral("670000000"), true},
        {QStringLiteral("(06) 70-00 00"), QStringLiteral("06700000"), true},
        {QStringLiteral("+237670000000"), QStringLiteral("+237670000000"), true},
        {QStringLiteral("1234567"), QStringLiteral("1234567"), false},
        {QStringLiteral("1234567890123456"), QStringLiteral("1234567890123456"), false},
        {QStringLiteral("6700+00000"), QStringLiteral("6700+00000"), false},
        // Arabic-Indic digits are digits to "\d", not to a phone number.
        {QString::fromUtf8("٦٧٠٠٠٠٠٠٠"), QString::fromUtf8("٦٧٠٠٠٠٠٠٠"), false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.saisi.toStdString());
        EXPECT_EQ(ReglesPaiementsElectroniques::normaliserNumero(c.saisi), c.normalise);
        // validerNumero returns the message to show, so an empty text means the number is
        // accepted.
        EXPECT_EQ(ReglesPaiementsElectroniques::validerNumero(c.saisi, QStringLiteral("MTN"), true).isEmpty(),
                  c.accepte);
    }
    // Nothing is left of " - " once normalised, so it is reported as a missing number, not as an
    // invalid one.
    EXPECT_EQ(
        ReglesPaiementsElectroniques::validerNumero(QStringLiteral(" - "), QStringLiteral("Orange"), true),
        QStringLiteral("Le numéro Orange est obligatoire."));
    EXPECT_EQ(ReglesPaiementsElectroniques::validerNumero(QStringLiteral("12"), QStringLiteral("MTN"), true),
              QStringLiteral("Saisissez un numéro MTN valide."));
}

// Follows one full edit from the switch to the stored rows. What is typed with spaces must be
// stored without them, and the default account must also fill the single bank name setting.
TEST_F(PaiementsPagesTest, SettingsSaveTheNormalisedNumberAndTwoAccounts) {
    auto* page = montrer(new PaiementsElectroniquesSettingsPage(
        reglages(), test::servicesCourants().catalogue().selecteurImage(),
        test::servicesCourants().socle().horloge));
    ASSERT_TRUE(page->charge());
    EXPECT_TRUE(page->boutonEnregistrer()->isEnabled());
    // The operator's fields are hidden while its switch is off, so it is turned on first and the
    // visibility is asserted before typing.
    QTest::mouseClick(page->mtn().interrupteur->interrupteur(), Qt::LeftButton);
    ASSERT_TRUE(page->mtn().nom->isVisibleTo(page));
    page->mtn().nom->setText(QStringLiteral(" Boutique Awa "));
    page->mtn().numero->setText(QStringLiteral("670 00 00 00"));
    page->mtn().code->setText(QStringLiteral("4521"));
    // Two accounts, the second made default through its dialog.
    for (const auto& [banque, defaut] :
         {std::pair{QStringLiteral("Afriland"), false}, std::pair{QStringLiteral("SGBC"), true}}) {
        test::cliquer(page, QStringLiteral("paiement-banque-ajouter"));
        auto* dialogue = page->dialogueCompte();
        ASSERT_NE(dialogue, nullptr);
        if (banque == QLatin1String("Afriland")) {
            // The list is still empty at this point, and the dialog proposes the first account as
            // default. The box is unticked further down, so that the second account can take the
            // mark.
            EXPECT_TRUE(dialogue->caseParDefaut()->isChecked());
            test::capturer(page, QStringLiteral("paiement-compte-dialogue"), dialogue);
        }
        dialogue->champNomBanque()->setText(banque);
        dialogue->champTitulaire()->setText(QStringLiteral("Awa SARL"));
        dialogue->champNumero()->setText(QStringLiteral("0001-") + banque);
        dialogue->caseParDefaut()->setChecked(defaut);
        dialogue->valider();
        // Lets the events left by the accepted dialog run before the next turn clicks the add
        // button or the accounts are counted.
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(page->comptes().size(), 2);
    EXPECT_FALSE(page->comptes().at(0).parDefaut);
    EXPECT_TRUE(page->comptes().at(1).parDefaut);
    EXPECT_TRUE(page->comptes().at(1).id.startsWith(QStringLiteral("bank-")));
    test::verifierNomsAccessibles(page);
    test::capturer(page, QStringLiteral("paiement-reglages-deux-comptes"));
    test::cliquer(page, QStringLiteral("paiement-enregistrer"));
    test::finirTaches();
    EXPECT_EQ(barre(page), QStringLiteral("Paramètres de paiement électronique enregistrés."));
    EXPECT_EQ(lire(QStringLiteral("paiement.mtnNumero")), QStringLiteral("670000000"));
    EXPECT_EQ(lire(QStringLiteral("paiement.mtnNomCompte")), QStringLiteral("Boutique Awa"));
    // The stored bank name is that of the default account, the second one, not that of the first
    // in the list.
    EXPECT_EQ(lire(QStringLiteral("paiement.banqueNom")), QStringLiteral("SGBC"));
}

// Two ways for a save to be held back: settings that could not be loaded, and a user without the
// right to change them. The second must leave both the typed text and the stored row as they were.
TEST_F(PaiementsPagesTest, SaveStaysOffAfterAFailedLoadAndARefusalKeepsTheEdits) {
    db().execute(QStringLiteral("ALTER TABLE parametres RENAME TO parametres_caches"));
    // No image picker is passed here, since the test does not import a picture.
    auto* echec = montrer(new PaiementsElectroniquesSettingsPage(reglages(), nullptr,
                                                                 test::servicesCourants().socle().horloge));
    EXPECT_TRUE(
        barre(echec).startsWith(QStringLiteral("Impossible de charger les paramètres de paiement : ")));
    EXPECT_FALSE(echec->boutonEnregistrer()->isEnabled());
    // Calls the save directly, past the disabled button. The tasks are run to their end before the
    // table gets its name back, so nothing started here is still pending when the second half
    // begins.
    echec->enregistrer();
    test::finirTaches();
    db().execute(QStringLiteral("ALTER TABLE parametres_caches RENAME TO parametres"));

    parametre(QStringLiteral("paiement.mtnNumero"), QStringLiteral("699999999"));
    // Reading stays allowed, so the page loads normally, but parametres.modifier is missing and
    // the save is refused.
    publier({QStringLiteral("parametres.voir")});
    auto* page = montrer(new PaiementsElectroniquesSettingsPage(reglages(), nullptr,
                                                                test::servicesCourants().socle().horloge));
    page->mtn().numero->setText(QStringLiteral("670000000"));
    test::cliquer(page, QStringLiteral("paiement-enregistrer"));
    test::finirTaches();
    EXPECT_EQ(barre(page),
              QStringLiteral("Enregistrement impossible : Vous n’avez pas l’autorisation d’effectuer "
                             "cette action."));
    // The field keeps the new number so that the user can try again, while the table still has
    // 699999999.
    EXPECT_EQ(page->mtn().numero->text(), QStringLiteral("670000000"));
    EXPECT_EQ(lire(QStringLiteral("paiement.mtnNumero")), QStringLiteral("699999999"));
}

TEST_F(PaiementsPagesTest, AnUnreadableAccountListIsLeftAsStoredUntilStartedAgain) {
    // JSON cut in the middle of a text, as a truncated value would be. It cannot be parsed, so the
    // page has no list that it could write back without losing the stored one.
    const QString illisible = QStringLiteral("[{\"id\":\"bank-1\",\"nomBanque\":\"Afri");
    parametre(QStringLiteral("paiement.comptesBancaires"), illisible);
    parametre(QStringLiteral("paiement.banqueNom"), QStringLiteral("Ancienne banque"));
    auto* page = montrer(new PaiementsElectroniquesSettingsPage(reglages(), nullptr,
                                                                test::servicesCourants().socle().horloge));
    ASSERT_TRUE(page->listeIllisible());
    EXPECT_TRUE(test::trouver<QLabel>(page, QStringLiteral("paiement-banque-illisible"))->isVisibleTo(page));
    EXPECT_FALSE(page->boutonAjouterCompte()->isVisibleTo(page));
    test::capturer(page, QStringLiteral("paiement-reglages-liste-illisible"));
    page->mtn().numero->setText(QStringLiteral("670000000"));
    test::cliquer(page, QStringLiteral("paiement-enregistrer"));
    test::finirTaches();
    // The save goes through for the other fields but skips the account list and the bank name that
    // depends on it. Writing either from an empty list would wipe data that may still be recovered
    // by hand.
    EXPECT_EQ(lire(QStringLiteral("paiement.comptesBancaires")), illisible);
    EXPECT_EQ(lire(QStringLiteral("paiement.banqueNom")), QStringLiteral("Ancienne banque"));
    EXPECT_EQ(lire(QStringLiteral("paiement.mtnNumero")), QStringLiteral("670000000"));

    test::cliquer(page, QStringLiteral("paiement-banque-repartir"));
    test::finirTaches();
    // Starting again keeps the broken text under a second key before the list becomes an empty
    // array, so nothing is lost. The button for adding an account comes back with it.
    EXPECT_EQ(lire(QStringLiteral("paiement.comptesBancaires.illisible")), illisible);
    EXPECT_EQ(lire(QStringLiteral("paiement.comptesBancaires")), QStringLiteral("[]"));
    EXPECT_FALSE(page->listeIllisible());
    EXPECT_TRUE(page->boutonAjouterCompte()->isVisibleTo(page));
}

// The settings read the merchant's QR picture as the documents read theirs: a local file under
// 10 MB, decoded away from the page; a larger file shows no picture.
TEST_F(PaiementsPagesTest, SettingsPreviewTheMerchantQrOnlyUnderTheDocumentsSizeLimit) {
    const QString petit = services.dossier() + QStringLiteral("/qr-petit.png");
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0xCC, 0x00));
    ASSERT_TRUE(image.save(petit));
    const QString gros = services.dossier() + QStringLiteral("/qr-gros.png");
    {
        // The inner block closes both files, which flushes the large one to disk before a page
        // looks at its size.
        QFile source(petit);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile fichier(gros);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        // A picture that still decodes, followed by bytes past the limit.
        fichier.write(source.readAll());
        // The padding alone is as long as the limit, so together with the picture the file is just
        // over it. As its beginning is a complete picture, a missing preview comes from the size
        // and not from a failed decode.
        fichier.write(QByteArray(static_cast<int>(tailleMaxImageDocument), '\0'));
    }
    struct Cas {
        const char* nom;
        QString chemin;
        bool apercu;
    };
    const QList<Cas> cas{
        {"a picture", petit, true},
        {"a picture over 10 MB", gros, false},
        {"a missing file", services.dossier() + QStringLiteral("/parti.png"), false},
    };
    // Each turn overwrites the stored path and opens a new page. montrer has run the tasks by the
    // time it returns, so a picture decoded in the background is already in the label.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        parametre(QStringLiteral("paiement.mtnActif"), QStringLiteral("true"));
        parametre(QStringLiteral("paiement.mtnQrImagePath"), c.chemin);
        auto* page = montrer(new PaiementsElectroniquesSettingsPage(
            reglages(), nullptr, test::servicesCourants().socle().horloge));
        // A null pixmap means that no preview was set. The label then shows its text instead, the
        // same one for a file that is too large and for one that is missing.
        EXPECT_EQ(!page->mtn().apercu->pixmap().isNull(), c.apercu);
        if (c.apercu)
            EXPECT_EQ(page->mtn().apercu->pixmap().toImage().pixelColor(70, 70), QColor(0xFF, 0xCC, 0x00));
        else
            EXPECT_EQ(page->mtn().apercu->text(), QStringLiteral("Aucun QR importé"));
    }
}

// The remove button depends on the stored path and not on the preview. If it followed the preview,
// a path to a deleted file could not be cleared from this page.
TEST_F(PaiementsPagesTest, RemoveIsOfferedForTheStalePathOfADeletedImage) {
    parametre(QStringLiteral("paiement.mtnActif"), QStringLiteral("true"));
    parametre(QStringLiteral("paiement.mtnQrImagePath"), services.dossier() + QStringLiteral("/parti.png"));
    auto* page = montrer(new PaiementsElectroniquesSettingsPage(reglages(), nullptr,
                                                                test::servicesCourants().socle().horloge));
    EXPECT_EQ(page->mtn().apercu->text(), QStringLiteral("Aucun QR importé"));
    EXPECT_EQ(page->mtn().importer->text(), QStringLiteral("Importer le QR MTN"));
    ASSERT_TRUE(page->mtn().retirer->isVisibleTo(page));
    test::cliquer(page, QStringLiteral("paiement-mtn-retirer"));
    EXPECT_FALSE(page->mtn().retirer->isVisibleTo(page));
    // Neither value was stored for this test, so both are typed in before the save with MTN
    // switched on.
    page->mtn().nom->setText(QStringLiteral("Awa"));
    page->mtn().numero->setText(QStringLiteral("670000000"));
    page->enregistrer();
    test::finirTaches();
    // The row must still exist with an empty text: a deleted row would read as nullopt and fail
    // here.
    EXPECT_EQ(lire(QStringLiteral("paiement.mtnQrImagePath")), QString());
}

// ---- Details ----

TEST_F(PaiementsPagesTest, DetailsTimelineByStatus) {
    PaiementElectronique p;
    p.reference = QStringLiteral("PAY-1");
    RemboursementPaiement r1;
    r1.montant = 4000;
    RemboursementPaiement r2;
    r2.montant = 6000;
    // Refunds appear in the order they are given, so r2 with 6000 comes before r1 with 4000, and
    // the closing line for a full refund comes last. For a cancelled payment the refund passed in
    // does not appear, and a pending one shows its creation alone.
    const struct {
        QString statut;
        QList<RemboursementPaiement> remboursements;
        QStringList titres;
    } cas[] = {
        {StatutsPaiement::reussi, {}, {QStringLiteral("Paiement créé"), QStringLiteral("Paiement confirmé")}},
        {StatutsPaiement::rembourse,
         {r2, r1},
         {QStringLiteral("Paiement créé"), QStringLiteral("Paiement confirmé"),
          QStringLiteral("Remboursement : 6000 FCFA"), QStringLiteral("Remboursement : 4000 FCFA"),
          QStringLiteral("Remboursement total")}},
        {StatutsPaiement::annule, {r1}, {QStringLiteral("Paiement créé"), QStringLiteral("Paiement annulé")}},
        {StatutsPaiement::enAttente, {}, {QStringLiteral("Paiement créé")}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.statut.toStdString());
        p.statut = c.statut;
        QStringList titres;
        for (const auto& e : PaiementElectroniqueDetailsPage::timeline(p, c.remboursements, true))
            titres << e.titre;
        EXPECT_EQ(titres, c.titres);
    }
    // Rounds to whole francs like the QR page but does not group the thousands: 1250.6 gives 1251
    // and not 1 251.
    EXPECT_EQ(PaiementElectroniqueDetailsPage::formaterMontant(1250.6), QStringLiteral("1251 FCFA"));
    EXPECT_EQ(PaiementElectroniqueDetailsPage::formaterMontant(0.4), QStringLiteral("0 FCFA"));
    EXPECT_EQ(PaiementElectroniqueDetailsPage::libelleMode(QStringLiteral("mtn_mobile_money"), true),
              QStringLiteral("MTN Mobile Money"));
    // A cancellation reason is enough to count as cancelled, even though the status still says
    // pending.
    p.statut = StatutsPaiement::enAttente;
    EXPECT_FALSE(PaiementElectroniqueDetailsPage::estAnnule(p));
    p.motifAnnulation = QStringLiteral("doublon");
    EXPECT_TRUE(PaiementElectroniqueDetailsPage::estAnnule(p));
}

// Works on a row saved through the service, then changes it behind the open page, so the page
// shows the new state after a refresh and not by itself.
TEST_F(PaiementsPagesTest, DetailsShowTheStoredRowAndKeepItWhenARefreshFails) {
    auto& service = test::servicesCourants().paiements().paiements();
    PaiementElectronique p;
    p.reference = QStringLiteral("PAY-VTE-7-1");
    p.venteReference = QStringLiteral("VTE-7");
    p.modePaiement = QStringLiteral("MTN_MOBILE_MONEY");
    p.montant = 10000;
    p.statut = StatutsPaiement::reussi;
    // The creation date is given in microseconds: milliseconds times 1000, plus 45. With 120 ms
    // the page must show .120045, which would come out as .120 if the value passed through
    // milliseconds on its way.
    p.definirDateCreation(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 120)).toMSecsSinceEpoch() * 1000 + 45);
    p.observation = QStringLiteral("client régulier");
    const PaiementElectronique ecrit = service.enregistrer(p);

    auto* page = montrer(new PaiementElectroniqueDetailsPage(ecrit, service));
    ASSERT_FALSE(page->chargement());
    EXPECT_EQ(test::trouver<QLabel>(page, QStringLiteral("paiement-details-date"))->text(),
              QStringLiteral("2025-03-07 14:05:09.120045"));
    EXPECT_TRUE(
        test::trouver<QAbstractButton>(page, QStringLiteral("paiement-details-rembourser"))->isEnabled());
    QStringList valeurs;
    // The value labels share one object name, so they are collected together and searched by text.
    for (auto* l : page->findChildren<QLabel*>(QStringLiteral("paiement-details-valeur")))
        valeurs << l->text();
    EXPECT_TRUE(valeurs.contains(QStringLiteral("client régulier")));
    test::capturer(page, QStringLiteral("paiement-details-reussi"));

    // 4000 and then 6000 add up to the full 10000, which moves the status to refunded and leaves
    // nothing for the refund button to do.
    service.rembourserPaiement(ecrit.reference, 4000, QStringLiteral("retour"));
    service.rembourserPaiement(ecrit.reference, 6000, QStringLiteral("retour du reste"));
    test::cliquer(page, QStringLiteral("paiement-details-actualiser"));
    test::finirTaches();
    EXPECT_EQ(page->paiement().statut, StatutsPaiement::rembourse);
    EXPECT_EQ(page->remboursements().size(), 2);
    EXPECT_FALSE(
        test::trouver<QAbstractButton>(page, QStringLiteral("paiement-details-rembourser"))->isEnabled());
    // Created, confirmed, two refunds and the closing line for a full refund make five.
    EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("paiement-details-evenement")).size(), 5);
    test::verifierNomsAccessibles(page);
    test::capturer(page, QStringLiteral("paiement-details-rembourse"));

    // Without the right to read, the refresh fails: the page keeps what it showed and says so.
    publier({});
    test::cliquer(page, QStringLiteral("paiement-details-actualiser"));
    test::finirTaches();
    EXPECT_EQ(page->paiement().statut, StatutsPaiement::rembourse);
    EXPECT_EQ(page->remboursements().size(), 2);
    EXPECT_TRUE(barre(page).startsWith(QStringLiteral("Actualisation impossible : ")));
}
