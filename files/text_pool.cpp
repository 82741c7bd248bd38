/*
 * Charges a cost to the pool, raising error 14 before used_ changes when it does not fit.
 */
#include "files/text_pool.h"

#include "errors/raise.h"

namespace orlimba {

void TextPool::take(int cost) {
  if (!fits(cost)) raiseError(14);
  used_ += cost;
}

}  // namespace orlimba
