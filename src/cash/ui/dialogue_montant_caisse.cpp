#include "cash/ui/dialogue_montant_caisse.h"

#include "ui/forms/amount_field.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

namespace {
QString t(const char* fr, const char* en) { return Page::selonLangue(QString::fromUtf8(fr), QString::fromUtf8(en)); }
} // namespace

DialogueMontantCaisse::DialogueMontantCaisse(Operation operation, const QString& devise, const QString& ligneMessage,
                                             QWidget* parent)
    : QDialog(parent), m_operation(operation), m_montant(new AmountField), m_texte(new TextField),
      m_annuler(new OutlinedButton(t("Annuler", "Cancel"))), m_confirmer(new PrimaryButton) {
    setObjectName(QStringLiteral("register-amount-dialog"));
    setModal(true);
    setMinimumWidth(440);
    QString titre, libelle, confirmer;
    switch (operation) {
    case Operation::Ouverture:
        titre = t("Ouvrir la caisse", "Open register");
        libelle = t("Fond initial", "Initial fund");
        confirmer = t("Ouvrir", "Open");
        break;
    case Operation::Entree:
        titre = t("Entrée de caisse", "Cash inflow");
        libelle = t("Montant reçu", "Amount received");
        confirmer = t("Enregistrer", "Save");
        break;
    case Operation::Sortie:
        titre = t("Sortie de caisse", "Cash outflow");
        libelle = t("Montant retiré", "Amount withdrawn");
        confirmer = t("Enregistrer", "Save");
        break;
    case Operation::Cloture:
        titre = t("Clôturer la caisse", "Close register");
        libelle = t("Montant réellement compté", "Actual counted amount");
        confirmer = t("Clôturer", "Close");
        break;
    }
    setWindowTitle(titre);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    auto* entete = new QLabel(titre);
    entete->setObjectName(QStringLiteral("register-amount-title"));
    entete->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(entete, 15, QFont::Bold);
    layout->addWidget(entete);
    if (!ligneMessage.isEmpty()) {
        auto* message = new QLabel(ligneMessage);
        message->setObjectName(QStringLiteral("register-amount-message"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    m_montant->setObjectName(QStringLiteral("register-amount"));
    m_montant->setLibelle(libelle);
    m_montant->setSuffixe(devise.isEmpty() ? QStringLiteral("FCFA") : devise);
    layout->addWidget(m_montant);
    m_texte->setObjectName(QStringLiteral("register-amount-text"));
    m_texte->setLibelle(avecMotif() ? t("Motif ou description", "Reason or description")
                                    : t("Observation (facultative)", "Note (optional)"));
    layout->addWidget(m_texte);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    m_annuler->setObjectName(QStringLiteral("register-amount-cancel"));
    m_confirmer->setObjectName(QStringLiteral("register-amount-confirm"));
    m_confirmer->setText(confirmer);
    m_confirmer->setDefault(true);
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_confirmer);
    layout->addLayout(boutons);
    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirmer, &QPushButton::clicked, this, &DialogueMontantCaisse::confirmer);
    connect(m_montant, &TextField::soumis, this, &DialogueMontantCaisse::confirmer);
    m_montant->lineEdit()->setFocus();
}

QString DialogueMontantCaisse::erreurMontant() const {
    const std::optional<double> montant = m_montant->montant();
    if (!montant) {
        return t("Saisissez un montant valide.", "Enter a valid amount.");
    }
    if (*montant < 0) {
        return t("Le montant ne peut pas être négatif.", "The amount cannot be negative.");
    }
    if (avecMotif() && *montant == 0) {
        return t("Le montant doit être supérieur à zéro.", "The amount must be greater than zero.");
    }
    return {};
}

QString DialogueMontantCaisse::erreurMotif() const {
    if (avecMotif() && m_texte->text().trimmed().isEmpty()) {
        return t("Précisez le motif du mouvement.", "Specify the movement reason.");
    }
    return {};
}

bool DialogueMontantCaisse::confirmer() {
    const QString montant = erreurMontant();
    const QString motif = erreurMotif();
    m_montant->setErreur(montant);
    m_texte->setErreur(motif);
    if (!montant.isEmpty() || !motif.isEmpty()) {
        return false;
    }
    m_resultat.montant = *m_montant->montant();
    (avecMotif() ? m_resultat.motif : m_resultat.observation) = m_texte->text().trimmed();
    accept();
    return true;
}

} // namespace zelvan
