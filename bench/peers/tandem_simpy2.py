"""The peer tandem in SimPy 2 (Debian's python3-simpy): Poisson arrivals (mean interval 5), K
single-server stations in a row with normal service times (mean 4, sd 1, drawn again when
negative), 200,000 time units. Prints the number of completed station visits.
Usage: python3 tandem_simpy2.py K"""
import random
import sys

from SimPy.Simulation import Process, Resource, activate, hold, initialize, release, request, simulate

HORIZON = 200000.0
visits = 0


def service():
    while True:
        t = random.normalvariate(4.0, 1.0)
        if t >= 0:
            return t


class Job(Process):
    def run(self, stations):
        global visits
        for station in stations:
            yield request, self, station
            yield hold, self, service()
            yield release, self, station
            visits += 1


class Arrivals(Process):
    def run(self, stations):
        while True:
            yield hold, self, random.expovariate(1.0 / 5.0)
            job = Job()
            activate(job, job.run(stations))


def main():
    k = int(sys.argv[1])
    random.seed(314159)
    initialize()
    stations = [Resource(capacity=1) for _ in range(k)]
    arrivals = Arrivals()
    activate(arrivals, arrivals.run(stations))
    simulate(until=HORIZON)
    print(visits)


main()
