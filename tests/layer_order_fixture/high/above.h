// A header of the higher layer, which the lower one may not include.
#pragma once
