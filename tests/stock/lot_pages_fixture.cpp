/*
 * Builds and tears down the state that tests of the lot pages run in: services over a test
 * database, a signed-in session, French as the language and a long message time. Tests seed rows
 * with produit and lot, which write straight to the tables and so bypass the services' own rules,
 * then read results back through compter and valeur. The session and language are set on the
 * services held by the fixture, and the destructor puts both back after closing the window. The
 * remaining helpers inspect the window's widgets or save pictures of it.
 */
#include "lot_pages_fixture.h"

#include "core/app_settings_service.h"
#include "security/auth_session_notifier.h"
#include "support/attente.h"
#include "support/session_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zelvan::test {

// racine is a reference into services, so services must stay declared before it in the class:
// members are built in declaration order.
LotPagesTest::LotPagesTest() : racine(services.racine()) {
    // Sixty seconds keep a message up long enough for a test to read it after the action that
    // raised it.
    MessageBar::setDisplayDurationMs(60000);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    connecter(tousLesDroits());
}

LotPagesTest::~LotPagesTest() {
    // The window goes first, so no open page is left to react when the session is emptied and the
    // language reset below.
    fermer();
    racine.securite().session().setValue(std::nullopt);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
}

QStringList LotPagesTest::tousLesDroits() {
    return {QStringLiteral("lots.voir"),
            QStringLiteral("lots.gerer"),
            QStringLiteral("inventaires.executer"),
            QStringLiteral("pertes.creer"),
            QStringLiteral("pertes.voir"),
            QStringLiteral("peremptions.voir"),
            QStringLiteral("produits.voir"),
            QStringLiteral("finances.prix_achat"),
            QStringLiteral("finances.valeur_stock")};
}

void LotPagesTest::connecter(const QStringList& codes) {
    // The new session replaces the previous one whole, so a test narrows its rights by calling
    // this again with fewer codes. Events are then processed so that queued reactions have run
    // before the next line of the test.
    racine.securite().session().setValue(sessionDeTest(1, {1}, codes));
    QCoreApplication::processEvents();
}

void LotPagesTest::langue(const QString& code) {
    racine.core().reglages().languageNotifier().setValue(code);
    QCoreApplication::processEvents();
}

// The quantity goes in twice, as units and as half units: a stock of 2.5 gives a stockX2 of 5. The
// two must agree.
qint64 LotPagesTest::produit(const QString& nom, double stock, bool suiviLots, bool actif) {
    return racine.database().database()->rawInsert(
        QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, actif, "
            "entrepriseId, etablissementId) VALUES (?, 'Divers', 100, 500, ?, ?, ?, ?, 1, 1)"),
        {nom, stock, qRound64(stock * 2), suiviLots ? 1 : 0, actif ? 1 : 0});
}

// The status follows the quantity alone: a lot of 3 that expired yesterday is stored as "actif",
// and a lot of 0 as "epuise". Expiry counts from the real current date, while the entry date is
// fixed.
qint64 LotPagesTest::lot(qint64 produitId, const QString& numero, double quantite,
                         std::optional<int> peremption, double prixAchat) {
    const QString entree = QStringLiteral("2026-01-05T08:00:00.000");
    return racine.database().database()->rawInsert(
        QStringLiteral(
            "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, "
            "dateEntree, datePeremption, prixAchat, statut, dateCreation, dateModification, entrepriseId, "
            "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
        {QStringLiteral("batch-page-") + numero + QString::number(produitId), produitId, numero, quantite,
         qRound64(quantite * 2), entree,
         peremption ? QVariant(QDate::currentDate().addDays(*peremption).toString(Qt::ISODate)) : QVariant(),
         prixAchat, quantite > 0 ? QStringLiteral("actif") : QStringLiteral("epuise"), entree, entree});
}

qint64 LotPagesTest::compter(const QString& sql, const QVariantList& arguments) {
    return valeur(sql, arguments).toLongLong();
}

// A missing result becomes an invalid QVariant, which compter turns into 0.
QVariant LotPagesTest::valeur(const QString& sql, const QVariantList& arguments) {
    return racine.database().database()->scalar(sql, arguments).value_or(QVariant());
}

void LotPagesTest::verifierNomsAccessibles(QWidget* racineWidget) {
    for (auto* bouton : racineWidget->findChildren<QAbstractButton*>()) {
        if (bouton->isVisibleTo(racineWidget)) {
            EXPECT_FALSE(bouton->accessibleName().isEmpty() && bouton->text().isEmpty())
                << bouton->metaObject()->className() << " " << bouton->objectName().toStdString();
        }
    }
    for (auto* edit : racineWidget->findChildren<QLineEdit*>()) {
        // An editable combo box owns an inner line edit. It is skipped here because the combo
        // itself is checked below.
        if (edit->isVisibleTo(racineWidget) && !qobject_cast<QComboBox*>(edit->parentWidget())) {
            EXPECT_FALSE(edit->accessibleName().isEmpty())
                << edit->parentWidget()->objectName().toStdString();
        }
    }
    for (auto* edit : racineWidget->findChildren<QPlainTextEdit*>()) {
        if (edit->isVisibleTo(racineWidget)) {
            EXPECT_FALSE(edit->accessibleName().isEmpty())
                << edit->parentWidget()->objectName().toStdString();
        }
    }
    for (auto* combo : racineWidget->findChildren<QComboBox*>()) {
        if (combo->isVisibleTo(racineWidget)) {
            EXPECT_FALSE(combo->accessibleName().isEmpty())
                << combo->parentWidget()->objectName().toStdString();
        }
    }
}

void LotPagesTest::capturer(const QString& nom, QWidget* dialogueOuvert) {
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (dossier.isEmpty()) {
        return;
    }
    QDir().mkpath(dossier);
    // The size is kept and restored at the end, so taking pictures does not change the layout the
    // rest of the test sees.
    const QSize avant = fenetre->size();
    for (const QSize taille : {QSize(1024, 768), QSize(1920, 1080)}) {
        fenetre->resize(taille);
        // The event loop runs for a while after the resize, so the new layout is painted before
        // the grab.
        laisserTourner(200);
        const QString suffixe = QStringLiteral("-%1x%2.png").arg(taille.width()).arg(taille.height());
        fenetre->grab().save(dossier + QLatin1Char('/') + nom + suffixe);
        // A dialog is a window of its own and does not appear in the main window's grab, so it
        // gets a second file with "-dialog" in its name.
        if (dialogueOuvert) {
            dialogueOuvert->grab().save(dossier + QLatin1Char('/') + nom + QStringLiteral("-dialog") +
                                        suffixe);
        }
    }
    fenetre->resize(avant);
    laisserTourner(100);
}

} // namespace zelvan::test
