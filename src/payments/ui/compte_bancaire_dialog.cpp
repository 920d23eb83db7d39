/*
 * Edits one bank account in a form and hands it back as a value, leaving the caller to store it.
 * The constructor fills the fields from the given account or from defaults, and valider checks the
 * required texts, builds the result and closes the dialog. The result stays empty until a check
 * succeeds, so a cancelled dialog yields none.
 */
#include "payments/ui/compte_bancaire_dialog.h"

#include "ui/forms/form_style.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

namespace {

TextField* champ(const QString& nom, const QString& libelle, const QString& valeur) {
    auto* c = new TextField;
    c->setObjectName(nom);
    c->setLibelle(libelle);
    c->setText(valeur);
    return c;
}

// A rule answers with an empty string to accept the text. The message is captured by value because
// the rule runs long after this function has returned; a text of spaces counts as empty.
TextField::Regle obligatoire(const QString& message) {
    return [message](const QString& texte) { return texte.trimmed().isEmpty() ? message : QString(); };
}

} // namespace

CompteBancaireDialog::CompteBancaireDialog(const std::optional<CompteBancaire>& compte, bool premier,
                                           const QString& nouvelId, QWidget* parent)
    : FormDialog(QStringLiteral("compte-bancaire-dialog"),
                 compte ? Page::selon("Modifier le compte", "Edit account")
                        : Page::selon("Ajouter un compte bancaire", "Add a bank account"),
                 largeur, parent),
      m_id(compte ? compte->id : nouvelId) {
    // For a new account the default value supplies the starting texts, so the fields below need no
    // separate case.
    const CompteBancaire valeurs = compte.value_or(CompteBancaire{});
    m_nomBanque = champ(QStringLiteral("compte-bancaire-nom"),
                        Page::selon("Nom de la banque *", "Bank name *"), valeurs.nomBanque);
    m_nomBanque->setRegle(
        obligatoire(Page::selon("Le nom de la banque est obligatoire.", "The bank name is required.")));
    m_titulaire = champ(QStringLiteral("compte-bancaire-titulaire"),
                        Page::selon("Titulaire du compte *", "Account holder *"), valeurs.titulaire);
    m_titulaire->setRegle(obligatoire(
        Page::selon("Le titulaire du compte est obligatoire.", "The account holder is required.")));
    m_numero = champ(QStringLiteral("compte-bancaire-numero"),
                     Page::selon("Numéro de compte *", "Account number *"), valeurs.numeroCompte);
    m_numero->setRegle(
        obligatoire(Page::selon("Le numéro de compte est obligatoire.", "The account number is required.")));
    m_iban = champ(QStringLiteral("compte-bancaire-iban"), QStringLiteral("IBAN"), valeurs.iban);
    m_swift = champ(QStringLiteral("compte-bancaire-swift"),
                    Page::selon("Code SWIFT / BIC", "SWIFT / BIC code"), valeurs.swift);
    // Enter is wired on the optional fields too, so it submits the form from whichever text has
    // the focus.
    for (auto* c : {m_nomBanque, m_titulaire, m_numero, m_iban, m_swift}) {
        corps()->addWidget(c);
        validerSurEntree(c);
    }
    m_actif = new SwitchRow;
    m_actif->setObjectName(QStringLiteral("compte-bancaire-actif"));
    m_actif->setTitre(Page::selon("Compte actif", "Active account"));
    m_actif->setChecked(compte ? compte->actif : true);
    corps()->addWidget(m_actif);
    m_parDefaut = new QCheckBox(Page::selon("Compte par défaut", "Default account"));
    m_parDefaut->setObjectName(QStringLiteral("compte-bancaire-defaut"));
    m_parDefaut->setAccessibleName(m_parDefaut->text());
    // The box only records a wish: nothing here looks at the other accounts, so keeping one
    // default in the list falls to the caller.
    m_parDefaut->setChecked(compte ? compte->parDefaut : premier);
    corps()->addWidget(m_parDefaut);
    m_note = new QLabel(Page::selon("Utilisé automatiquement lorsqu’aucun autre compte n’est choisi.",
                                    "Used automatically when no other account is chosen."));
    m_note->setObjectName(QStringLiteral("compte-bancaire-defaut-note"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    FormStyle::appliquerPolice(m_note, 9);
    FormStyle::appliquerCouleurTexte(m_note, QColor::fromRgb(ModuleTheme::hint));
    corps()->addWidget(m_note);
    setBoutons(QStringLiteral("compte-bancaire-annuler"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("compte-bancaire-enregistrer"), Page::selon("Enregistrer", "Save"));
}

void CompteBancaireDialog::valider() {
    bool valide = true;
    for (auto* c : {m_nomBanque, m_titulaire, m_numero}) {
        // The field is checked on the left of "&&" so that each of the three runs its rule and
        // shows its message, even after an earlier one failed.
        valide = c->valider() && valide;
    }
    if (!valide)
        return;
    // The account is built afresh, not from the one being edited: a member that has no field here
    // would fall back to its default on saving.
    CompteBancaire compte;
    compte.id = m_id;
    compte.nomBanque = m_nomBanque->text().trimmed();
    compte.titulaire = m_titulaire->text().trimmed();
    compte.numeroCompte = m_numero->text().trimmed();
    compte.iban = m_iban->text().trimmed();
    compte.swift = m_swift->text().trimmed();
    compte.actif = m_actif->isChecked();
    compte.parDefaut = m_parDefaut->isChecked();
    // Stored before accept, since accept emits the signal on which a caller reads resultat.
    m_resultat = compte;
    accept();
}

} // namespace zelvan
