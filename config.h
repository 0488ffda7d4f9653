// Build-wide settings of the brenvik programs.
#ifndef BRENVIK_CONFIG_H
#define BRENVIK_CONFIG_H

#define BRENVIK_VERSION "0.1.0"
// The worker program's name, as the driver spawns it.
#define BRENVIK_WORKER_NAME "brenvik_slave"
// Message tags of the dataset and result messages.
#define BRENVIK_TAG_DATASET 0
#define BRENVIK_TAG_RESULT 5

#endif
