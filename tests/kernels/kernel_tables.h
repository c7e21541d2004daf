// Every kernel table this processor runs, the chosen one first as the library calls it; the
// kernel tests run each case on each of them.
#pragma once

#include <string>
#include <vector>

#include "kernels/kernel_table.h"

namespace quillon {

struct NamedKernelTable {
    std::string name;
    const kernels::KernelTable* table;
};

inline std::vector<NamedKernelTable> kernelTablesUnderTest() {
    std::vector<NamedKernelTable> tables = {{"chosen", &kernels::kernelTable()},
                                            {"plain", &kernels::plainKernelTable()}};
    for (const kernels::KernelTable* table : {kernels::sse2KernelTable(), kernels::ssse3KernelTable()}) {
        if (table != nullptr) tables.push_back({table->name, table});
    }
    return tables;
}

}  // namespace quillon
