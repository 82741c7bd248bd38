/*
 * Charges the budget, or raises and leaves the total untouched.
 */
#include "state/text_pool.h"

#include "runtime/raise.h"

namespace orlimba {

void TextPool::take(int cost) {
  if (!fits(cost)) raiseError(14);
  used_ += cost;
}

}  // namespace orlimba
