/*
 * Tests the cost before adding it, so a refusal changes nothing.
 */
#include "pc_viewer/runtime/text_pool.h"

#include "pc_viewer/runtime/raise.h"

namespace orlimba {

void TextPool::take(int cost) {
  if (!fits(cost)) raiseError(14);
  used_ += cost;
}

}  // namespace orlimba
