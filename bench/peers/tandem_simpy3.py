"""The peer tandem in SimPy 3 (Debian's python3-simpy3): Poisson arrivals (mean interval 5), K
single-server stations in a row with normal service times (mean 4, sd 1, drawn again when
negative), 200,000 time units. Prints the number of completed station visits.
Usage: python3 tandem_simpy3.py K"""
import random
import sys

import simpy

HORIZON = 200000.0
visits = 0


def service():
    while True:
        t = random.normalvariate(4.0, 1.0)
        if t >= 0:
            return t


def job(env, stations):
    global visits
    for station in stations:
        with station.request() as req:
            yield req
            yield env.timeout(service())
        visits += 1


def arrivals(env, stations):
    while True:
        yield env.timeout(random.expovariate(1.0 / 5.0))
        env.process(job(env, stations))


def main():
    k = int(sys.argv[1])
    random.seed(314159)
    env = simpy.Environment()
    stations = [simpy.Resource(env, capacity=1) for _ in range(k)]
    env.process(arrivals(env, stations))
    env.run(until=HORIZON)
    print(visits)


main()
