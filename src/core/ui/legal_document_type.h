#pragma once

namespace zelvan {

// The four legal documents the application carries, in the order they are offered.
enum class LegalDocumentType { eula, privacy, termsOfSale, termsOfUse };

} // namespace zelvan
