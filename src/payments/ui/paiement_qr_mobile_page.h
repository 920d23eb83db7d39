#pragma once

#include "core/app_settings.h"
#include "printing/barcode_renderer.h"
#include "ui/page.h"

#include <QImage>
#include <QWidget>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace zelvan {

class AppSettingsService;
class CircularProgress;
class ZelvanButton;
class ZelvanModuleScaffold;

// The square frame of the payment code: the merchant's own QR image, kept in proportion, or
// the demonstration code drawn on a transparent ground with an 8 px margin.
class CadreQrPaiement : public QWidget {
    Q_OBJECT
public:
    static constexpr int cote = 240;
    static constexpr int marge = 8;

    explicit CadreQrPaiement(QWidget* parent = nullptr);
    // The image shown; a null image draws `symbole` instead.
    void afficher(const QImage& image, const SymboleCodeBarres& symbole);
    bool afficheImageMarchand() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return {cote, cote}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_image;
    SymboleCodeBarres m_symbole;
};

// Stands between the cashier's validation of a mobile-money sale and its recording: the
// operator, the amount, the merchant account and a code the customer scans. No operator is
// called; the cashier confirms by hand. Closes with true ("Paiement reçu"), false ("Annuler",
// "Clôturer"), or nothing (the back arrow).
class PaiementQrMobilePage : public Page {
    Q_OBJECT
public:
    enum class Etat { chargement, erreur, inactif, paiement };

    // What the page takes of the settings for the chosen operator.
    struct Operateur {
        bool mtn = false;
        QString libelle;
        QString mot;
        bool actif = false;
        QString nomCompte;
        QString numero;
        QString codeMarchand;
        QString qrImagePath;
    };

    PaiementQrMobilePage(AppSettingsService& reglages, const QString& modePaiement, double montant,
                         const QString& reference, QWidget* parent = nullptr);

    // MTN when the mode normalises to "MTN_MOBILE_MONEY", Orange for every other text.
    static bool estMtn(const QString& modePaiement);
    static Operateur operateur(const QString& modePaiement, const PaiementsElectroniquesSettings& reglages);
    // Rounded halves away from zero, grouped by three, then " FCFA".
    static QString formaterMontant(double montant);
    // White space removed; under 5 characters as they are, else "123 ••• •• 45".
    static QString masquerNumero(const QString& numero);
    // "ZELVAN_DEMO_PAYMENT|OPERATEUR=…|MONTANT=…|REFERENCE=…" and, when not empty,
    // "|NUMERO=…" and "|MARCHAND=…".
    static QString qrDemoData(const Operateur& operateur, double montant, const QString& reference);

    Etat etat() const { return m_etat; }
    const Operateur& operateurChoisi() const { return m_operateur; }
    CadreQrPaiement* cadreQr() const { return m_cadreQr; }
    ZelvanModuleScaffold* cadre() const { return m_cadre; }

protected:
    void retranslate() override;

private:
    void construire();
    void charger();
    void afficher(Etat etat);
    void remplirPaiement();

    AppSettingsService& m_reglages;
    QString m_modePaiement;
    double m_montant;
    QString m_reference;
    Operateur m_operateur;
    Etat m_etat = Etat::chargement;
    QString m_erreur;

    ZelvanModuleScaffold* m_cadre = nullptr;
    QStackedWidget* m_pile = nullptr;
    CircularProgress* m_progression = nullptr;
    QLabel* m_texteErreur = nullptr;
    ZelvanButton* m_reessayer = nullptr;
    QLabel* m_titreInactif = nullptr;
    QLabel* m_aideInactif = nullptr;
    ZelvanButton* m_cloturer = nullptr;
    QLabel* m_iconeOperateur = nullptr;
    QLabel* m_libelleOperateur = nullptr;
    QLabel* m_montantAPayer = nullptr;
    QLabel* m_montantTexte = nullptr;
    QLabel* m_scanner = nullptr;
    CadreQrPaiement* m_cadreQr = nullptr;
    QVBoxLayout* m_lignes = nullptr;
    QLabel* m_aide = nullptr;
    ZelvanButton* m_annuler = nullptr;
    ZelvanButton* m_recu = nullptr;
};

} // namespace zelvan
