#include "toolkit/translate_accelerator.h"

#include <algorithm>
#include <vector>

namespace vyrn::toolkit {
namespace {

// Controls live on the thread of their window, so each thread keeps its own.
thread_local std::vector<ITranslateAccelerator*> tTranslators;

}  // namespace

void addTranslateAccelerator(ITranslateAccelerator* translator) {
  if (translator && std::find(tTranslators.begin(), tTranslators.end(), translator) == tTranslators.end())
    tTranslators.push_back(translator);
}

void removeTranslateAccelerator(ITranslateAccelerator* translator) {
  tTranslators.erase(std::remove(tTranslators.begin(), tTranslators.end(), translator), tTranslators.end());
}

bool translateAccelerator(MSG* message) {
  // A translator may remove itself while it runs: walk a copy.
  const std::vector<ITranslateAccelerator*> translators = tTranslators;
  for (ITranslateAccelerator* translator : translators)
    if (translator->TranslateAccelerator(message) == S_OK) return true;
  return false;
}

}  // namespace vyrn::toolkit
