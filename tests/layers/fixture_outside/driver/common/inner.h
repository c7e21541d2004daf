// A header of a tree the fixture may not use.
#pragma once
