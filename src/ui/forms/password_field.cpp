/*
 * Keeps one hidden/shown state for a password field and its followers: the toggle only emits
 * masquageDemande, and basculer answers by setting the new state on this field and then on the
 * followers that still exist.
 */
#include "ui/forms/password_field.h"

#include "core/langue_active.h"
#include "ui/page.h"

namespace zelvan {

PasswordField::PasswordField(QWidget* parent) : TextField(parent) {
    setMotDePasse(true);
    ajouterBasculeMasquage();
    setMasque(true);
    connect(this, &TextField::masquageDemande, this, &PasswordField::basculer);
    connect(&LangueActive::notifier(), &LanguageNotifier::changed, this, [this] { appliquerTextes(); });
    appliquerTextes();
}

// The follower takes the current state at once, so it agrees even when added after a flip. The
// list holds weak pointers: a follower may be deleted first.
void PasswordField::entrainer(TextField* suiveur) {
    suiveur->setMotDePasse(true);
    suiveur->setMasque(masque());
    m_suiveurs.append(suiveur);
}

void PasswordField::basculer() {
    const bool masquer = !masque();
    setMasque(masquer);
    for (const QPointer<TextField>& suiveur : m_suiveurs) {
        if (suiveur) {
            suiveur->setMasque(masquer);
        }
    }
}

void PasswordField::appliquerTextes() {
    setTextesBascule(Page::selon(QStringLiteral("Afficher le mot de passe"), QStringLiteral("Show password")),
                     Page::selon(QStringLiteral("Masquer le mot de passe"), QStringLiteral("Hide password")));
}

} // namespace zelvan
